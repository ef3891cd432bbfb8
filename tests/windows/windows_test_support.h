#pragma once

// Fixtures for the Windows tests: scoped environment variables and working
// directories, throw-away directories, whole-file reads and writes, where the
// stand-in engine is and what it recorded. Paths cross between UTF-8 text and
// std::filesystem::path only through utf8_path and utf8_text: a plain
// std::string would go through the ANSI code page.

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/text_windows.h"

namespace test_support {

namespace fs = std::filesystem;

inline fs::path utf8_path(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_text(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Sets an environment variable of this process, which children inherit, for
// one test and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const std::string& name, const std::string& value) : name(to_wide(name)) {
        const DWORD size = GetEnvironmentVariableW(this->name.c_str(), nullptr, 0);
        if (size > 0) {
            std::wstring old(size, L'\0');
            old.resize(GetEnvironmentVariableW(this->name.c_str(), old.data(), size));
            old_value = old;
        }
        set(to_wide(value).c_str());
    }
    ~ScopedEnvironment() { set(old_value ? old_value->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void set(const wchar_t* value) {
        if (!SetEnvironmentVariableW(name.c_str(), value))
            throw std::runtime_error("cannot set an environment variable: " + last_error_message());
    }

    std::wstring name;
    std::optional<std::wstring> old_value;
};

// Makes path this process's working directory for one test.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const fs::path& path) : old_path(fs::current_path()) { fs::current_path(path); }
    ~ScopedWorkingDirectory() { fs::current_path(old_path); }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    fs::path old_path;
};

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDirectory {
public:
    TempDirectory() {
        const auto base = fs::temp_directory_path();
        for (unsigned attempt = 0;; ++attempt) {
            root = base / ("quenfold-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt));
            if (fs::create_directory(root)) return;
        }
    }
    ~TempDirectory() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const fs::path& path() const { return root; }
    fs::path operator/(const std::string& name) const { return root / utf8_path(name); }

private:
    fs::path root;
};

inline void write_file(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + utf8_text(path));
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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

inline std::vector<std::string> split_record(const std::string& record) {
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end; (end = record.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(record.substr(start, end - start));
    if (start != record.size()) throw std::runtime_error("the last recorded argument is not terminated");
    return arguments;
}

inline std::optional<Arrival> read_arrival(const fs::path& directory) {
    if (!fs::exists(directory / "startup")) return std::nullopt;
    Arrival arrival;
    arrival.command_line = read_file(directory / "command_line");
    arrival.runtime_argv = split_record(read_file(directory / "runtime_argv"));
    arrival.system_argv = split_record(read_file(directory / "system_argv"));
    std::istringstream(read_file(directory / "startup")) >> arrival.startup_flags >> arrival.show_window;
    std::istringstream(read_file(directory / "error_mode")) >> arrival.error_mode;
    return arrival;
}

}  // namespace test_support
