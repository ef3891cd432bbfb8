#pragma once

#include <functional>
#include <string>

#include "toolkit/tcl_object.h"

class Interpreter;

// Loads tkdnd into the interpreter, with dropped file names decoded as UTF-8.
// Throws TclError when the extension cannot be loaded, or has no URI decoding
// (::tkdnd::urn_unquote) to replace.
void load_drop_support(Interpreter& interpreter);

// Gets a drop's data, a Tcl list of paths, on the UI thread; true when it takes
// the files. The drag source is told they were copied, or that the drop was
// refused (false, or an exception, which goes to Tk's error report).
using FileDropHandler = std::function<bool(const TclObject& data)>;

// Makes widget a drop target for files, handled by on_drop.
void register_file_drop(Interpreter& interpreter, const std::string& widget, FileDropHandler on_drop);
