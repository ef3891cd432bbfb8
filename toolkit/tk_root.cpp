#include "toolkit/tk_root.h"

#include <tk.h>

#include <cstdio>
#include <cstdlib>

#include "toolkit/drop_target.h"
#include "toolkit/platform.h"

namespace {

void exit_without_destructors(ClientData status) {
    leave_program(static_cast<int>(reinterpret_cast<intptr_t>(status)));
}

}  // namespace

TkRoot::TkRoot(const std::string& app_name, const std::string& window_class) : ui_thread(tcl.raw()), boxes(tcl) {
    // Tk takes its options from the interpreter's argv as from a program's command
    // line. The class can only be given there (it would be "Tk"); the name, also
    // the first part of WM_CLASS, would be "tk".
    tcl.call({"set", "argv", tcl.call({"list", "-name", app_name, "-class", window_class})});
    if (Tk_Init(tcl.raw()) != TCL_OK) throw TclError(std::string("cannot open the window: ") + tcl.error().what());
    try {
        load_drop_support(tcl);
    } catch (const TclError& failure) {
        throw TclError(std::string("cannot load the drag-and-drop extension tkdnd: ") + failure.what());
    }
    // Tcl's own `exit` would run static destructors while workers may still use them.
    Tcl_SetExitProc(exit_without_destructors);
    register_program(tcl, app_name);
}

void TkRoot::set_icon(std::span<const unsigned char> png) {
    const TclObject data(Tcl_NewByteArrayObj(png.data(), static_cast<int>(png.size())));
    const auto image = tcl.call({"image", "create", "photo", "-format", "png", "-data", data});
    tcl.call({"wm", "iconphoto", ".", "-default", image});
}

void TkRoot::run() {
    Tk_MainLoop();
}

// When the window closes, batch workers may still be waiting on FFmpeg children,
// which the user has chosen to abandon. Workers use the window's objects (to post)
// and the engine path; none of these may be destroyed under them. So the program
// never unwinds main: it leaves the process here, and the kernel ends the detached
// workers with it. FFmpeg children keep running on their own, as they would after
// any abrupt end of the program.
void leave_program(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}
