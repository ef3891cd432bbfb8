#include "toolkit/platform.h"

#include <tcl.h>

void find_executable(const char* program_path) {
    Tcl_FindExecutable(program_path);
}

// The system's Tcl knows where its library is installed.
void locate_script_library(Tcl_Interp*) {}

void register_program(Interpreter& tcl, const std::string& app_name) {
    tcl.call({"tk", "appname", app_name});
}
