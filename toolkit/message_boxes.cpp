#include "toolkit/message_boxes.h"

#include <tk.h>

#include "toolkit/interpreter.h"

void MessageBoxes::show(MessageKind kind, std::string title, std::string text) {
    pending.push_back({kind, std::move(title), std::move(text), {}});
    show_pending();
}

void MessageBoxes::ask(std::string title, std::string text, std::function<void(bool yes)> on_answer) {
    pending.push_back({MessageKind::information, std::move(title), std::move(text), std::move(on_answer)});
    show_pending();
}

void MessageBoxes::show_pending() {
    if (showing) return;
    showing = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{showing};
    // Each box runs a nested event loop until it is closed; boxes asked for meanwhile
    // join the queue. Once the window is gone there is nothing left to show them on.
    while (!pending.empty() && Tk_GetNumMainWindows() > 0) {
        const auto box = std::move(pending.front());
        pending.pop_front();
        attention.ask_for_box();
        if (box.answered) {
            const auto answer = interpreter.call({"tk_messageBox", "-parent", ".", "-type", "yesno", "-title",
                                                  box.title, "-message", box.text, "-icon", "question"});
            box.answered(answer.to_native() == "yes");
            continue;
        }
        interpreter.call({"tk_messageBox", "-parent", ".", "-type", "ok", "-title", box.title, "-message", box.text,
                          "-icon", box.kind == MessageKind::error ? "error" : "info"});
    }
}
