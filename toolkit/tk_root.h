#pragma once

#include <functional>
#include <span>
#include <string>

#include "toolkit/drop_target.h"
#include "toolkit/interpreter.h"
#include "toolkit/message_boxes.h"
#include "toolkit/ui_thread.h"

// The root window "." (Xlib claims the name RootWindow) with Tk and tkdnd loaded,
// its posting handle and its boxes. Lives on the main thread, which becomes the UI thread.
class TkRoot {
public:
    // How the program ends when Tcl's `exit` runs; it must not return.
    using ExitProgram = void (*)(int status);

    // Throws TclError when Tk (no display) or tkdnd cannot be loaded. app_name is
    // the name other Tk clients reach this program by with `send`; window_class is
    // the class window managers group the program's windows by (WM_CLASS);
    // program_path is main's argv[0] (see Interpreter); exit_program replaces
    // Tcl's own exit.
    TkRoot(const std::string& app_name, const std::string& window_class, const char* program_path,
           ExitProgram exit_program);

    Interpreter& interpreter() { return tcl; }

    // Any thread: runs call on the UI thread at the next turn of the event loop.
    void post(std::function<void()> call) const { ui_thread.post(std::move(call)); }

    // UI thread: a modal box; boxes never cover one another (see MessageBoxes).
    void show_message(MessageKind kind, std::string title, std::string text) {
        boxes.show(kind, std::move(title), std::move(text));
    }

    // UI thread: a Yes/No question in a box of its own, shown in turn with the
    // others; on_answer gets whether Yes was chosen.
    void ask(std::string title, std::string text, std::function<void(bool yes)> on_answer) {
        boxes.ask(std::move(title), std::move(text), std::move(on_answer));
    }

    // UI thread: files dropped onto widget, or onto any box while it is open, go to
    // on_drop (see FileDropHandler).
    void accept_file_drops(const std::string& widget, FileDropHandler on_drop);

    // The icon of this window and of every later one (boxes too), from a PNG file's
    // bytes. Throws TclError when they are no PNG image.
    void set_icon(std::span<const unsigned char> png);

    // Serves the event loop until the window has been closed.
    void run();

private:
    Interpreter tcl;
    UiThread ui_thread;
    MessageBoxes boxes;
};
