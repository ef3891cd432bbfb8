#pragma once

#include <string>

#include "toolkit/interpreter.h"

// The steps of starting Tcl and Tk that differ between Windows and other systems.

// In place of Tcl_FindExecutable: tells Tcl the running program's full name,
// which `info nameofexecutable` gives, however long it is.
void find_executable(const char* program_path);

// Before Tcl_Init: points Tcl at the script library this program ships, where
// the program carries one of its own.
void locate_script_library(Tcl_Interp* interp);

// After Tk_Init: publishes app_name as the name other programs reach this one by
// (`send` on X11, DDE on Windows). Throws TclError when that fails.
void register_program(Interpreter& tcl, const std::string& app_name);
