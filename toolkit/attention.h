#pragma once

#include <memory>

class Interpreter;

// A box that opens while the user works in another program asks the desktop
// for attention, so it is not left waiting unseen behind that program's window.
// On X11 the urgency hint (which task bars show) on the main window and on the
// box, gone once the box is closed or a window of the program has the focus;
// on Windows the box's owner flashes on the task bar until it comes to the
// front. Nothing while a window of the program has the focus. UI thread only.
class Attention {
public:
    explicit Attention(Interpreter& tcl);  // needs no Tk yet
    ~Attention();
    Attention(const Attention&) = delete;
    Attention& operator=(const Attention&) = delete;

    // Just before a box opens.
    void ask_for_box();

private:
    struct State;
    std::unique_ptr<State> state;
};
