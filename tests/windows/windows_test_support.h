#pragma once

// Fixtures of the Windows tests alone: where the stand-in engine is and what it
// recorded. The portable ones are in helpers/test_support.h.

#include <windows.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/text_windows.h"
#include "helpers/test_support.h"

namespace test_support {

// The stand-in engine is built as "ffmpeg.exe" beside the test programs. Found
// through the system rather than the engine's own running_executable_path, which
// tests look at.
inline fs::path stand_in_engine() {
    std::wstring buffer(32768, L'\0');
    buffer.resize(GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size())));
    return fs::path(buffer).parent_path() / "ffmpeg.exe";
}

// What the stand-in engine recorded of how it was started, when STAND_IN_RECORD
// named a directory for it.
struct Arrival {
    std::string command_line;
    std::vector<std::string> runtime_argv;  // split by the C runtime, program included
    std::vector<std::string> system_argv;   // split by CommandLineToArgvW
    unsigned long startup_flags = 0;
    unsigned show_window = 0;
    unsigned error_mode = 0;  // GetErrorMode()
};

inline std::optional<Arrival> read_arrival(const fs::path& directory) {
    if (!fs::exists(directory / "startup")) return std::nullopt;
    Arrival arrival;
    arrival.command_line = read_file(directory / "command_line");
    arrival.runtime_argv = recorded_arguments(directory / "runtime_argv");
    arrival.system_argv = recorded_arguments(directory / "system_argv");
    std::istringstream(read_file(directory / "startup")) >> arrival.startup_flags >> arrival.show_window;
    std::istringstream(read_file(directory / "error_mode")) >> arrival.error_mode;
    return arrival;
}

}  // namespace test_support
