#include "toolkit/tk_root.h"

#include <tk.h>

#include <cstdint>

#include "toolkit/box_drops.h"
#include "toolkit/platform.h"

namespace {

// Tcl's exit handler gets only the status, so the program's own way out is kept here.
TkRoot::ExitProgram program_exit = nullptr;

void run_program_exit(ClientData status) {
    program_exit(static_cast<int>(reinterpret_cast<std::intptr_t>(status)));
}

// A drag source talks to the drop target about its own windows, and may destroy
// them at any moment: a file manager that closes or crashes mid-drag. tkdnd's
// answer then names a window that no longer exists, and the server's BadWindow
// would reach Xlib's default handler, which ends the program. Such an error says
// nothing about this program, so it is dropped; one about a window Tk knows goes
// on to Tk as before.
int ignore_foreign_window(ClientData display, XErrorEvent* error) {
    if (error->error_code == BadWindow &&
        Tk_IdToWindow(static_cast<Display*>(display), static_cast<Window>(error->resourceid)) == nullptr)
        return 0;
    return -1;
}

}  // namespace

TkRoot::TkRoot(const std::string& app_name, const std::string& window_class, const char* program_path,
               ExitProgram exit_program)
    : tcl(program_path), ui_thread(tcl.raw()), boxes(tcl) {
    // Tk takes its options from the interpreter's argv as from a program's command
    // line. The class can only be given there (it would be "Tk"); the name, also
    // the first part of WM_CLASS, would be "tk".
    tcl.call({"set", "argv", tcl.call({"list", "-name", app_name, "-class", window_class})});
    if (Tk_Init(tcl.raw()) != TCL_OK) throw TclError(std::string("cannot open the window: ") + tcl.error().what());
    Display* const display = Tk_Display(Tk_MainWindow(tcl.raw()));
    Tk_CreateErrorHandler(display, -1, -1, -1, ignore_foreign_window, display);
    try {
        load_drop_support(tcl);
    } catch (const TclError& failure) {
        throw TclError(std::string("cannot load the drag-and-drop extension tkdnd: ") + failure.what());
    }
    program_exit = exit_program;
    Tcl_SetExitProc(run_program_exit);
    register_program(tcl, app_name);
}

void TkRoot::accept_file_drops(const std::string& widget, FileDropHandler on_drop) {
    register_file_drop(tcl, widget, std::move(on_drop));
    share_drops_with_boxes(tcl, widget);
}

void TkRoot::set_icon(std::span<const unsigned char> png) {
    const TclObject data(Tcl_NewByteArrayObj(png.data(), static_cast<int>(png.size())));
    const auto image = tcl.call({"image", "create", "photo", "-format", "png", "-data", data});
    tcl.call({"wm", "iconphoto", ".", "-default", image});
}

void TkRoot::run() {
    Tk_MainLoop();
}
