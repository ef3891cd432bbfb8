#pragma once

#include <string>
#include <vector>

#include "toolkit/drop_target.h"

class Interpreter;

// A kind of file the chooser can be limited to: its name and its patterns ("*.mp4").
struct FileKind {
    std::string name;
    std::vector<std::string> patterns;
};

// UI thread: the system's chooser of several files as a second way to drop
// them onto widget. A click on it, Enter or Space while it has the keyboard
// focus (Tab gives it, and its ring shows it) or Ctrl+O anywhere in the main
// window opens it, offering kinds in their order. The files chosen go to
// on_chosen as one drop's data, in the chooser's order; Cancel does nothing.
void offer_file_chooser(Interpreter& interpreter, const std::string& widget, const std::vector<FileKind>& kinds,
                        FileDropHandler on_chosen);
