#pragma once

#include <deque>
#include <functional>
#include <string>

#include "toolkit/attention.h"

class Interpreter;

enum class MessageKind { information, error };

// Modal message boxes, one on screen at a time. Tk's dialog has one fixed window
// name, so a second box opened over the first would destroy it unseen; a box asked
// for while another is open waits and is shown after it, in the order asked.
// A box that opens while the program is not in front asks for attention.
class MessageBoxes {
public:
    explicit MessageBoxes(Interpreter& tcl) : interpreter(tcl), attention(tcl) {}

    // UI thread only. Returns once every box asked for so far has been closed,
    // or at once when a box is already open (that box's caller shows the rest).
    void show(MessageKind kind, std::string title, std::string text);

    // UI thread only. A question with Yes and No, shown in turn as boxes are;
    // on_answer gets whether Yes was chosen once it has been answered.
    void ask(std::string title, std::string text, std::function<void(bool yes)> on_answer);

private:
    struct Box {
        MessageKind kind;
        std::string title;
        std::string text;
        std::function<void(bool yes)> answered;  // only a question's
    };

    void show_pending();

    Interpreter& interpreter;
    Attention attention;  // asked for each box that opens
    std::deque<Box> pending;
    bool showing = false;
};
