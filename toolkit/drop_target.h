#pragma once

#include <functional>
#include <string>

#include "toolkit/tcl_object.h"

class Interpreter;

// Loads tkdnd into the interpreter, with dropped file names decoded as UTF-8.
// Throws TclError when the extension cannot be loaded, or has no URI decoding
// (::tkdnd::urn_unquote) to replace.
void load_drop_support(Interpreter& interpreter);

// Makes widget a drop target for files; on_drop gets each drop's data, a Tcl list
// of paths, on the UI thread. An exception from on_drop goes to Tk's error report.
void register_file_drop(Interpreter& interpreter, const std::string& widget,
                        std::function<void(const TclObject& data)> on_drop);
