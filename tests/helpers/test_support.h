#pragma once

// Small fixtures shared by the tests of every system: scoped environment
// variables and working directories, throw-away directories, whole-file reads
// and writes. Paths cross between UTF-8 text and std::filesystem::path only
// through utf8_path and utf8_text: on Windows a plain std::string would go
// through the ANSI code page.

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include "engine/files/text_windows.h"
#endif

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
    ScopedEnvironment(std::string variable, const std::string& value) : name(std::move(variable)) {
        old_value = get(name);
        if (!set(name, &value)) throw std::runtime_error("cannot set the environment variable " + name);
    }
    ~ScopedEnvironment() { set(name, old_value ? &*old_value : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
#ifdef _WIN32
    static std::optional<std::string> get(const std::string& variable) {
        const auto wide_name = to_wide(variable);
        const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
        if (size == 0) return std::nullopt;
        std::wstring value(size, L'\0');
        value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
        return from_wide(value);
    }
    // Whether it worked; value null removes the variable.
    static bool set(const std::string& variable, const std::string* value) noexcept {
        try {
            return SetEnvironmentVariableW(to_wide(variable).c_str(), value ? to_wide(*value).c_str() : nullptr) != 0;
        } catch (const std::exception&) {
            return false;  // not UTF-8
        }
    }
#else
    static std::optional<std::string> get(const std::string& variable) {
        const char* value = std::getenv(variable.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    // Whether it worked; value null removes the variable.
    static bool set(const std::string& variable, const std::string* value) noexcept {
        return (value ? setenv(variable.c_str(), value->c_str(), 1) : unsetenv(variable.c_str())) == 0;
    }
#endif

    std::string name;
    std::optional<std::string> old_value;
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

// A fresh directory under the system's temporary directory, removed with its
// contents, read-only ones included.
// Polls condition until it holds; false after a minute, far beyond any wait a
// test means, so that a fault fails the test rather than hanging it.
inline bool eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 6000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class TempDirectory {
public:
    TempDirectory() {
        static std::atomic<unsigned> made{0};
        const auto base = fs::temp_directory_path();
        const auto run = std::to_string(std::random_device{}());
        for (;;) {
            root = base / ("quenfold-test-" + run + "-" + std::to_string(made++));
            if (fs::create_directory(root)) return;
        }
    }
    ~TempDirectory() {
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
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

// A file's bytes and modification time, to tell that a part was not written again.
struct PartFile {
    std::string bytes;
    fs::file_time_type written;
    bool operator==(const PartFile&) const = default;
};
inline PartFile part_file(const fs::path& path) {
    return {read_file(path), fs::last_write_time(path)};
}

// The file's lines without their line breaks; none for a missing file.
inline std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The arguments a stand-in engine recorded in file, each ended by a NUL.
inline std::vector<std::string> recorded_arguments(const fs::path& file) {
    const auto record = read_file(file);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end; (end = record.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(record.substr(start, end - start));
    if (start != record.size()) throw std::runtime_error("the last recorded argument is not terminated");
    return arguments;
}

}  // namespace test_support
