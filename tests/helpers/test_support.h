#pragma once

// Small fixtures shared by the tests: scoped environment variables, throw-away
// directories and whole-file reads and writes.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* variable, const std::string& value) : name(variable) {
        if (const char* old = std::getenv(name)) old_value = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_value)
            setenv(name, old_value->c_str(), 1);
        else
            unsetenv(name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<std::string> old_value;
};

// A fresh directory under the system's temporary directory, removed with its contents.
class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (fs::temp_directory_path() / "quenfold-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root = pattern;
    }
    ~TempDirectory() {
        std::error_code ignored;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const fs::path& path() const { return root; }
    fs::path operator/(const std::string& name) const { return root / fs::path(name); }

private:
    fs::path root;
};

inline void write_file(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's lines without their line breaks; none for a missing file.
inline std::vector<std::string> lines_of(const fs::path& path) {
    std::vector<std::string> lines;
    std::istringstream in(read_file(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace test_support

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace test_support {

struct Captured {
    int status;          // the exit status, or -1 when killed by a signal
    std::string output;  // standard output, and standard error when asked for
};

// Runs argv[0] (searched on PATH) with these environment entries ("NAME=value";
// the test's own environment when none are given) and collects what it prints.
inline Captured run_captured(const std::vector<std::string>& argv, bool with_errors = false,
                             const std::vector<std::string>* environment = nullptr) {
    int channel[2];
    if (pipe(channel) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], 1);
    if (with_errors) posix_spawn_file_actions_adddup2(&actions, channel[1], 2);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    const auto c_strings = [](const std::vector<std::string>& texts) {
        std::vector<char*> pointers;
        pointers.reserve(texts.size() + 1);
        for (const auto& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
        pointers.push_back(nullptr);
        return pointers;
    };
    auto words = c_strings(argv);
    auto variables = environment ? c_strings(*environment) : std::vector<char*>();
    pid_t child = 0;
    const int failed =
        posix_spawnp(&child, words[0], &actions, nullptr, words.data(), environment ? variables.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    close(channel[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    if (failed) throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Runs argv[0] and returns what it printed; throws unless it exits with 0.
inline std::string capture_output(const std::vector<std::string>& argv) {
    auto result = run_captured(argv);
    if (result.status != 0) throw std::runtime_error(argv[0] + " failed: " + result.output);
    return result.output;
}

// A file below base whose path is longer than the system lets a path be: made,
// and removed again, one directory at a time, relative to the one above.
class DeepFile {
public:
    DeepFile(const fs::path& base, std::size_t longer_than) : top(base / component), file(base.string()) {
        int dir = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (file.size() <= longer_than) {
            if (mkdirat(dir, component.c_str(), 0755) != 0) throw std::runtime_error("mkdirat failed");
            const int inner = openat(dir, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(dir);
            dir = inner;
            file += "/" + component;
            ++depth;
        }
        const int fd = openat(dir, "clip.mkv", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd == -1 || write(fd, "source", 6) != 6) throw std::runtime_error("cannot write the deep file");
        close(fd);
        close(dir);
        file += "/clip.mkv";
    }
    ~DeepFile() {
        std::vector<int> dirs = {open(top.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        for (std::size_t i = 0; i < depth; ++i)
            dirs.push_back(openat(dirs.back(), component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        unlinkat(dirs.back(), "clip.mkv", 0);
        for (std::size_t i = depth; i > 0; --i) {
            close(dirs[i]);
            unlinkat(dirs[i - 1], component.c_str(), AT_REMOVEDIR);
        }
        close(dirs[0]);
    }
    DeepFile(const DeepFile&) = delete;
    DeepFile& operator=(const DeepFile&) = delete;

    const std::string& path() const { return file; }

private:
    const std::string component = std::string(200, 'd');
    fs::path top;
    std::size_t depth = 0;
    std::string file;
};

}  // namespace test_support
