#include "app/start_failure.h"

#include <cstdio>
#include <stdexcept>

#include "engine/files/text_windows.h"

void report_start_failure(const std::string& reason) {
    std::fprintf(stderr, "quenfold: %s\n", reason.c_str());
    // Started from Explorer, the program has no console: without the box it
    // would end without a word.
    std::wstring text = L"Quenfold cannot start.";
    try {
        text = to_wide("Quenfold cannot start: " + reason);
    } catch (const std::runtime_error&) {
        // A reason that is not UTF-8 is left out rather than shown garbled.
    }
    MessageBoxW(nullptr, text.c_str(), L"Quenfold", MB_OK | MB_ICONERROR);
}
