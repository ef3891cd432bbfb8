#include "toolkit/box_drops.h"

#include <tk.h>

#include "toolkit/interpreter.h"

namespace {

// A drag source decides whether the window under the pointer takes drops when the
// pointer first finds it, and keeps to that while the pointer stays on it. A box
// made a drop target only once it is mapped can come up under a drag and refuse
// its drop. Tk builds every dialog withdrawn, all its widgets included, and shows
// it with `wm deiconify`; registered then, the box is a target before it can be
// seen (tkdnd sets XdndAware on the window manager's wrapper, which it creates
// for a window not yet mapped). tkdnd asks only the widget under the pointer, so
// each widget in the box takes drops.
//
// A box then grabs the pointer. With a mouse button held, as all through a drag,
// Tk makes that grab global, which the drag source's own grab refuses; Tk tries
// ten times, 100 ms apart, the program answering nothing meanwhile, so a drop made
// then is lost. Refused at once instead, the box goes on without the grab, as it
// does when Tk's grab fails (its dialogs catch that).
constexpr const char* box_drops = R"tcl(
proc ::quenfold::share_drops {widget command operation} {
    lassign $command wm subcommand dialog
    if {$subcommand ne "deiconify" || ![winfo exists $dialog] || [winfo class $dialog] ne "Dialog"
        || $dialog ne [winfo toplevel $dialog] || [bind $dialog <<Drop>>] ne ""} return
    set inside [list $dialog]
    for {set i 0} {$i < [llength $inside]} {incr i} {
        lappend inside {*}[winfo children [lindex $inside $i]]
    }
    foreach target $inside {
        tkdnd::drop_target register $target DND_Files
        bind $target <<Drop>> [bind $widget <<Drop>>]
    }
}
proc ::quenfold::no_grab_while_pressed {command operation} {
    lassign $command grab dialog
    if {[llength $command] == 2 && [winfo exists $dialog] && [winfo class $dialog] eq "Dialog"
        && [::quenfold::mouse_button_down $dialog]} {
        error "no grab while a mouse button is held"
    }
}
)tcl";

// Whether any mouse button is down, as the X server sees the pointer.
bool mouse_button_down(Tcl_Interp* interp, const std::string& window) {
    const Tk_Window tkwin = Tk_NameToWindow(interp, window.c_str(), Tk_MainWindow(interp));
    if (tkwin == nullptr) throw TclError("no window " + window);
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int state = 0;
    XQueryPointer(Tk_Display(tkwin), RootWindow(Tk_Display(tkwin), Tk_ScreenNumber(tkwin)), &root, &child, &root_x,
                  &root_y, &x, &y, &state);
    return (state & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
}

}  // namespace

void share_drops_with_boxes(Interpreter& interpreter, const std::string& widget) {
    interpreter.eval("namespace eval ::quenfold {}");
    interpreter.create_function(
        "::quenfold::mouse_button_down", [&interpreter](const std::vector<TclObject>& arguments) {
            return TclObject(mouse_button_down(interpreter.raw(), arguments.at(0).to_native()) ? "1" : "0");
        });
    interpreter.eval(box_drops);
    interpreter.call(
        {"trace", "add", "execution", "wm", "enter", interpreter.call({"list", "::quenfold::share_drops", widget})});
    interpreter.call({"trace", "add", "execution", "grab", "enter", "::quenfold::no_grab_while_pressed"});
}
