#include "engine/child_process.h"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "engine/posix_error.h"

extern char** environ;

void run_program(const std::vector<std::string>& argv) {
    if (argv.empty()) throw std::runtime_error("No program was given to run.");

    // posix_spawn only reads the strings; they stay owned by argv, which
    // outlives the call.
    std::vector<char*> c_argv;
    c_argv.reserve(argv.size() + 1);
    for (const std::string& argument : argv) c_argv.push_back(const_cast<char*>(argument.c_str()));
    c_argv.push_back(nullptr);

    // glibc reports a failed exec as posix_spawn's own result, so a missing or
    // non-executable engine is told apart from one that ran and returned 127.
    pid_t pid = 0;
    const int spawn_error = posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, c_argv.data(), environ);
    if (spawn_error != 0) throw std::runtime_error("Could not start " + argv[0] + ": " + error_text(spawn_error));

    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR)
            throw std::runtime_error("Could not wait for " + describe_command(argv) + ": " + error_text(errno));
    }

    // Without WUNTRACED, waitpid only reports children that have ended: either
    // killed by a signal or exited on their own.
    if (WIFSIGNALED(status)) {
        const int signal_number = WTERMSIG(status);
        throw std::runtime_error("Command " + describe_command(argv) + " was killed by signal " +
                                 std::to_string(signal_number) + " (" + signal_text(signal_number) + ").");
    }
    if (WEXITSTATUS(status) != 0)
        throw std::runtime_error("Command " + describe_command(argv) + " returned exit status " +
                                 std::to_string(WEXITSTATUS(status)) + ".");
}
