#include "toolkit/platform.h"

#include <tk.h>

// The Windows build links Tcl and Tk in and ships their scripts in a folder
// `lib` beside the program. Tcl itself would look one level higher (the layout
// of an installed Tcl, with its programs in `bin`), so it is told.
void locate_script_library(Tcl_Interp* interp) {
    Tcl_Eval(interp,
             "apply {{} {"
             "  set library [file join [file dirname [info nameofexecutable]] lib tcl[info tclversion]]\n"
             "  if {[file isdirectory $library]} {set ::tcl_library $library}"
             "}}");
    Tcl_ResetResult(interp);
}

void register_program(Interpreter& tcl, const std::string& app_name) {
    // Tk is linked in, and its package index names a DLL that does not exist:
    // recorded as a static package already loaded here, `load {} Tk` serves
    // every interpreter that asks for it.
    Tcl_StaticPackage(tcl.raw(), "Tk", Tk_Init, Tk_SafeInit);
    tcl.call({"package", "require", "dde"});
    tcl.call({"dde", "servername", app_name});
}
