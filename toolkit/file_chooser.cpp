#include "toolkit/file_chooser.h"

#include "toolkit/interpreter.h"

namespace {

// A second press while the chooser is open would ask for a second one, which
// Tk's dialog refuses, so the request only counts when none is open.
constexpr const char* choose_script = R"tcl(
proc ::quenfold::choose_files {widget kinds command} {
    variable choosing
    if {[info exists choosing]} return
    set choosing 1
    try {
        set files [tk_getOpenFile -parent . -multiple 1 -filetypes $kinds]
    } finally {
        unset choosing
    }
    if {[llength $files] > 0} { {*}$command $files }
}
)tcl";

}  // namespace

void offer_file_chooser(Interpreter& interpreter, const std::string& widget, const std::vector<FileKind>& kinds,
                        FileDropHandler on_chosen) {
    interpreter.eval("namespace eval ::quenfold {}");
    interpreter.eval(choose_script);
    const auto command = "::quenfold::chosen" + widget;
    interpreter.create_command(command, [on_chosen = std::move(on_chosen)](const std::vector<TclObject>& arguments) {
        on_chosen(arguments.at(0));
    });
    TclObject types(interpreter.call({"list"}));
    for (const auto& kind : kinds) {
        TclObject patterns(interpreter.call({"list"}));
        for (const auto& pattern : kind.patterns) patterns = interpreter.call({"linsert", patterns, "end", pattern});
        types = interpreter.call({"linsert", types, "end", interpreter.call({"list", kind.name, patterns})});
    }
    const auto open = interpreter.call({"list", "::quenfold::choose_files", widget, types, command}).to_native();
    // Posted: the chooser's own loop must not run inside the key or button
    // event that asked for it, whose widget may be gone by then.
    const auto later = "after idle " + interpreter.call({"list", open}).to_native();
    interpreter.call({"bind", widget, "<ButtonRelease-1>", later});
    for (const auto* key : {"<Return>", "<KP_Enter>", "<space>"}) interpreter.call({"bind", widget, key, later});
    for (const auto* key : {"<Control-o>", "<Control-O>"}) interpreter.call({"bind", ".", key, later});
    // Shown like a button's: lightgray against the window when the focus is
    // elsewhere, so the area looks as it always has.
    interpreter.call({widget, "configure", "-takefocus", "1", "-highlightthickness", "2", "-highlightbackground",
                      interpreter.call({widget, "cget", "-background"}), "-highlightcolor", "black"});
}
