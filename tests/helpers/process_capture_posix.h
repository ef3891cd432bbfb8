#pragma once

// Runs a program as a test's helper and collects what it prints (POSIX only).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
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

}  // namespace test_support
