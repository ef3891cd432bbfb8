#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/attention.h"
#include "toolkit/interpreter.h"

struct Attention::State {
    Interpreter& tcl;
    // How often the owner was made to flash and how many of those calls failed,
    // for a program that watches this one (the tests, over DDE).
    int calls = 0;
    int failures = 0;
};

Attention::Attention(Interpreter& tcl) : state(std::make_unique<State>(State{tcl})) {
    tcl.create_function("quenfold_attention_calls", [this](const std::vector<TclObject>&) {
        return TclObject(std::to_string(state->calls) + " " + std::to_string(state->failures));
    });
}

Attention::~Attention() = default;

// The system's box is owned by the main window, whose task bar button is the
// one to flash; the box itself is made only inside tk_messageBox's own loop.
void Attention::ask_for_box() {
    DWORD front = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &front);
    if (front == GetCurrentProcessId()) return;
    const auto owner = reinterpret_cast<HWND>(
        static_cast<std::uintptr_t>(std::stoull(state->tcl.call({"wm", "frame", "."}).to_native(), nullptr, 16)));
    FLASHWINFO flash{sizeof(FLASHWINFO), owner, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
    // Its result tells how the caption was drawn before, not whether it worked.
    SetLastError(ERROR_SUCCESS);
    FlashWindowEx(&flash);
    ++state->calls;
    if (IsWindow(owner) == FALSE || GetLastError() != ERROR_SUCCESS) ++state->failures;
}
