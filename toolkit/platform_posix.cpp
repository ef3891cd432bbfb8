#include "toolkit/platform.h"

// The system's Tcl knows where its library is installed.
void locate_script_library(Tcl_Interp*) {}

void register_program(Interpreter& tcl, const std::string& app_name) {
    tcl.call({"tk", "appname", app_name});
}
