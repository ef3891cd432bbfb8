#include "engine/child_process.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/error_text_posix.h"
#include "engine/file_descriptor_posix.h"
#include "engine/output_tail.h"

extern char** environ;

namespace {

// The start-up recipe of the child: the null device as standard input, the
// pipe's write end as standard error, every signal at its default and none
// blocked. Tcl ignores SIGPIPE, and a child would inherit that and the mask.
class SpawnSetup {
public:
    explicit SpawnSetup(int error_fd) {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
        check(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
        check(posix_spawn_file_actions_adddup2(&actions, error_fd, STDERR_FILENO));
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        check(posix_spawnattr_setsigdefault(&attributes, &all));
        check(posix_spawnattr_setsigmask(&attributes, &none));
        check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

private:
    static void check(int error) {
        if (error != 0) throw std::runtime_error("Could not prepare a child process: " + error_text(error));
    }
};

// Writes to the program's own standard error, with SIGPIPE held back on this
// thread: a reader that went away must end the forwarding, not the program.
class ErrorForwarding {
public:
    ErrorForwarding() {
        sigemptyset(&pipe_signal);
        sigaddset(&pipe_signal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    }
    ~ErrorForwarding() {
        const timespec no_wait{};
        if (broken_pipe) sigtimedwait(&pipe_signal, nullptr, &no_wait);
        pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    }
    ErrorForwarding(const ErrorForwarding&) = delete;
    ErrorForwarding& operator=(const ErrorForwarding&) = delete;

    // Once a write has failed, the rest is only read, never written.
    void write(const char* bytes, std::size_t size) {
        while (working && size > 0) {
            const ssize_t written = ::write(STDERR_FILENO, bytes, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                working = false;
                broken_pipe = written < 0 && errno == EPIPE;
                return;
            }
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
    }

private:
    sigset_t pipe_signal;
    sigset_t old_mask;
    bool working = true;
    bool broken_pipe = false;
};

// Reads the pipe to its end, which comes when the child and anything it started
// have closed it, so the child never blocks on a full pipe.
std::string drain(int fd, const OutputHandler& on_output) {
    OutputTail tail;
    ErrorForwarding forwarding;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        forwarding.write(buffer, static_cast<std::size_t>(n));
        const std::string_view bytes(buffer, static_cast<std::size_t>(n));
        tail.add(bytes);
        if (on_output) on_output(bytes);
    }
    return tail.summary();
}

}  // namespace

std::string run_program(const std::vector<std::string>& argv, const StartedHandler& on_started,
                        const OutputHandler& on_output) {
    if (argv.empty()) throw std::runtime_error("No program was given to run.");

    // posix_spawn only reads the strings; they stay owned by argv, which
    // outlives the call.
    std::vector<char*> c_argv;
    c_argv.reserve(argv.size() + 1);
    for (const std::string& argument : argv) c_argv.push_back(const_cast<char*>(argument.c_str()));
    c_argv.push_back(nullptr);

    // Close-on-exec on both ends, so children that other workers start meanwhile
    // hold neither: the read would otherwise wait for them to end as well.
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
        throw std::runtime_error("Could not start " + argv[0] + ": " + error_text(errno));
    const FileDescriptor read_end(pipe_ends[0]);
    FileDescriptor write_end(pipe_ends[1]);

    // glibc reports a failed exec as posix_spawn's own result, so a missing or
    // non-executable engine is told apart from one that ran and returned 127.
    pid_t pid = 0;
    {
        const SpawnSetup setup(write_end.get());
        const int spawn_error =
            posix_spawn(&pid, argv[0].c_str(), &setup.actions, &setup.attributes, c_argv.data(), environ);
        if (spawn_error != 0) throw std::runtime_error("Could not start " + argv[0] + ": " + error_text(spawn_error));
    }
    write_end.reset();
    if (on_started) on_started(pid);

    std::string last_lines = drain(read_end.get(), on_output);

    int status = 0;
    while (waitpid(pid, &status, 0) == -1) {
        if (errno != EINTR)
            throw std::runtime_error("Could not wait for " + describe_command(argv) + ": " + error_text(errno));
    }

    // Without WUNTRACED, waitpid only reports children that have ended: either
    // killed by a signal or exited on their own.
    if (WIFSIGNALED(status)) {
        const int signal_number = WTERMSIG(status);
        throw std::runtime_error(command_failure(
            argv, "was killed by signal " + std::to_string(signal_number) + " (" + signal_text(signal_number) + ")",
            last_lines));
    }
    if (WEXITSTATUS(status) != 0)
        throw std::runtime_error(
            command_failure(argv, "returned exit status " + std::to_string(WEXITSTATUS(status)), last_lines));
    return last_lines;
}
