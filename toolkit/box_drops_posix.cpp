#include "toolkit/box_drops.h"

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
)tcl";

}  // namespace

void share_drops_with_boxes(Interpreter& interpreter, const std::string& widget) {
    interpreter.eval("namespace eval ::quenfold {}");
    interpreter.eval(box_drops);
    interpreter.call({"trace", "add", "execution", "wm", "enter",
                      interpreter.call({"list", "::quenfold::share_drops", widget})});
}
