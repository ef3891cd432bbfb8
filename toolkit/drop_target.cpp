#include "toolkit/drop_target.h"

#include "toolkit/interpreter.h"

namespace {

// tkdnd turns each %XX of a file:// URI into the character XX, so the two bytes of
// "é" arrive as "Ã©". A file URI escapes the bytes of a UTF-8 name: decode the
// escapes to bytes first, then the bytes as UTF-8.
constexpr const char* utf8_uri_unquote = R"tcl(
proc ::tkdnd::urn_unquote {url} {
    set bytes [encoding convertto utf-8 $url]
    set decoded ""
    set start 0
    while {[regexp -start $start -indices {%[0-9a-fA-F]{2}} $bytes match]} {
        lassign $match first last
        append decoded [string range $bytes $start [expr {$first - 1}]]
        append decoded [binary format H2 [string range $bytes [expr {$first + 1}] $last]]
        set start [expr {$last + 1}]
    }
    append decoded [string range $bytes $start end]
    return [encoding convertfrom utf-8 $decoded]
}
)tcl";

}  // namespace

void load_drop_support(Interpreter& interpreter) {
    interpreter.eval("package require tkdnd");
    // Replacing a procedure that a later tkdnd no longer calls would leave its
    // own decoding in place, and accented names would arrive garbled.
    if (interpreter.eval("info commands ::tkdnd::urn_unquote").to_native().empty())
        throw TclError("this tkdnd has no ::tkdnd::urn_unquote, so dropped file names could not be decoded as UTF-8");
    interpreter.eval(utf8_uri_unquote);
}

void register_file_drop(Interpreter& interpreter, const std::string& widget, FileDropHandler on_drop) {
    const auto command = "::quenfold::drop" + widget;
    interpreter.eval("namespace eval ::quenfold {}");
    // The binding's value is the answer tkdnd gives the drag source. Copy, never
    // move: a source told "move" may delete the files it offered.
    interpreter.create_function(command, [on_drop = std::move(on_drop)](const std::vector<TclObject>& arguments) {
        return TclObject(on_drop(arguments.at(0)) ? "copy" : "refuse_drop");
    });
    interpreter.call({"tkdnd::drop_target", "register", widget, "DND_Files"});
    // tkdnd puts the data in place of %D as one list-quoted word.
    interpreter.call({"bind", widget, "<<Drop>>", TclObject(command + " %D")});
}
