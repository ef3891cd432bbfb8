#pragma once

#include <string>

class Interpreter;

// UI thread, once widget takes file drops (register_file_drop): from now on
// every message box, and each window in it, takes file drops as widget does,
// answered as widget answers them, from before the box can be seen until it is
// destroyed. On X11 the boxes are Tk's dialogs; on Windows the system's own.
void share_drops_with_boxes(Interpreter& interpreter, const std::string& widget);
