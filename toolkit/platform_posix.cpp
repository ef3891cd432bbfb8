#include "toolkit/platform.h"

#include <tcl.h>

#include "toolkit/event_notifier.h"

void prepare_event_wait() {
#ifndef __APPLE__  // Tk on macOS waits in Cocoa's run loop, through a notifier of its own.
    install_event_notifier();
#endif
}

void find_executable(const char* program_path) {
    Tcl_FindExecutable(program_path);
}

// The system's Tcl knows where its library is installed.
void locate_script_library(Tcl_Interp*) {}

void register_program(Interpreter& tcl, const std::string& app_name) {
    tcl.call({"tk", "appname", app_name});
}
