#include <X11/Xutil.h>
#include <tk.h>

#include <memory>
#include <string>
#include <vector>

#include "toolkit/attention.h"
#include "toolkit/interpreter.h"

namespace {

struct XFreeDeleter {
    void operator()(void* data) const { XFree(data); }
};

// Tk keeps each toplevel inside a wrapper window of its own, which is the
// window the window manager reads WM_HINTS from: the parent of the toplevel's.
Window wrapper_of(Tk_Window toplevel) {
    Tk_MakeWindowExist(toplevel);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(Tk_Display(toplevel), Tk_WindowId(toplevel), &root, &parent, &children, &count) == 0)
        throw TclError("cannot find the wrapper of " + std::string(Tk_PathName(toplevel)));
    const std::unique_ptr<Window, XFreeDeleter> free_children(children);
    return parent;
}

// The hint added to or taken from what Tk itself set there.
void set_urgency(Tk_Window toplevel, bool urgent) {
    Display* const display = Tk_Display(toplevel);
    const Window wrapper = wrapper_of(toplevel);
    const std::unique_ptr<XWMHints, XFreeDeleter> hints(XGetWMHints(display, wrapper));
    XWMHints changed = hints ? *hints : XWMHints{};
    changed.flags = urgent ? changed.flags | XUrgencyHint : changed.flags & ~XUrgencyHint;
    XSetWMHints(display, wrapper, &changed);
    XFlush(display);
}

// Tk sets a window's WM_HINTS whole as it maps it, so a box's hint is set once
// it is mapped. Tk gives its boxes the class Dialog; the focus is the
// program's when `focus` names a window.
constexpr const char* attention_script = R"tcl(
namespace eval ::quenfold::attention {
    variable asked 0
    proc ask {} {
        variable asked
        if {[focus] ne ""} return
        set asked 1
        ::quenfold::attention::urgency . 1
    }
    proc mapped {window} {
        variable asked
        if {$asked && $window eq [winfo toplevel $window]} { ::quenfold::attention::urgency $window 1 }
    }
    proc clear {} {
        variable asked
        if {!$asked} return
        set asked 0
        ::quenfold::attention::urgency . 0
        foreach window [winfo children .] {
            if {[winfo class $window] eq "Dialog" && [winfo ismapped $window]} {
                ::quenfold::attention::urgency $window 0
            }
        }
    }
    bind Dialog <Map> {+::quenfold::attention::mapped %W}
    bind Dialog <Destroy> {+if {"%W" eq [winfo toplevel %W]} ::quenfold::attention::clear}
    bind all <FocusIn> {+::quenfold::attention::clear}
}
)tcl";

}  // namespace

struct Attention::State {
    Interpreter& tcl;
    bool ready = false;
};

Attention::Attention(Interpreter& tcl) : state(std::make_unique<State>(State{tcl})) {
    tcl.eval("namespace eval ::quenfold::attention {}");
    tcl.create_command("::quenfold::attention::urgency", [&tcl](const std::vector<TclObject>& arguments) {
        Tcl_Interp* const interp = tcl.raw();
        const auto name = arguments.at(0).to_native();
        const Tk_Window window = Tk_NameToWindow(interp, name.c_str(), Tk_MainWindow(interp));
        if (window == nullptr) throw TclError("no window " + name);
        set_urgency(window, arguments.at(1).to_native() == "1");
    });
}

Attention::~Attention() = default;

void Attention::ask_for_box() {
    if (!state->ready) {
        state->tcl.eval(attention_script);
        state->ready = true;
    }
    state->tcl.eval("::quenfold::attention::ask");
}
