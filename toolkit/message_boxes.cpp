#include "toolkit/message_boxes.h"

#include <tk.h>

#include "toolkit/interpreter.h"

void MessageBoxes::show(MessageKind kind, std::string title, std::string text) {
    pending.push_back({kind, std::move(title), std::move(text)});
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
        interpreter.call({"tk_messageBox", "-parent", ".", "-type", "ok", "-title", box.title, "-message", box.text,
                          "-icon", box.kind == MessageKind::error ? "error" : "info"});
    }
}
