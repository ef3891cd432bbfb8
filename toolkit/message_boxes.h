#pragma once

#include <deque>
#include <string>

class Interpreter;

enum class MessageKind { information, error };

// Modal message boxes, one on screen at a time. Tk's dialog has one fixed window
// name, so a second box opened over the first would destroy it unseen; a box asked
// for while another is open waits and is shown after it, in the order asked.
class MessageBoxes {
public:
    explicit MessageBoxes(Interpreter& tcl) : interpreter(tcl) {}

    // UI thread only. Returns once every box asked for so far has been closed,
    // or at once when a box is already open (that box's caller shows the rest).
    void show(MessageKind kind, std::string title, std::string text);

private:
    struct Box {
        MessageKind kind;
        std::string title;
        std::string text;
    };

    Interpreter& interpreter;
    std::deque<Box> pending;
    bool showing = false;
};
