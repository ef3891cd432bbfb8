#include "engine/process/child_process.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/files/error_text_posix.h"
#include "engine/process/file_descriptor_posix.h"
#include "engine/process/output_tail.h"

extern char** environ;

namespace {

// One posix_spawn object, initialised with its owner and destroyed with it.
// init_error is the errno of a failed initialisation, which leaves nothing to
// destroy.
template <typename Object, int (*init)(Object*), int (*destroy)(Object*)>
class SpawnObject {
public:
    SpawnObject() : init_error(init(&object)) {}
    ~SpawnObject() {
        if (init_error == 0) destroy(&object);
    }
    SpawnObject(const SpawnObject&) = delete;
    SpawnObject& operator=(const SpawnObject&) = delete;

    Object object;
    const int init_error;
};

using SpawnActions =
    SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using SpawnAttributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// The start-up recipe of the child: the null device as standard input, the
// pipe's write end as standard error, the one more file it is to inherit with
// its close-on-exec flag cleared (a dup2 onto itself does that, as POSIX has it
// since Austin Group issue 411 and glibc since 2.29), every signal at its
// default but SIGPIPE, and none blocked: Tcl ignores signals and a thread may
// block some, which a child would inherit. SIGPIPE stays ignored, because FFmpeg
// outlives a closed or killed program: its standard error then has no reader,
// and the signal's default would end it at its next progress line, in the middle
// of a part; a failed write to standard error it takes in its stride.
// error is the errno of the first step that failed, 0 when all went well; each
// object is released by its own member, however far the set-up came.
class SpawnSetup {
public:
    SpawnSetup(int error_fd, InheritedFile also_inherited) : error(prepare(error_fd, also_inherited)) {}

    SpawnActions actions;
    SpawnAttributes attributes;
    const int error;

private:
    int prepare(int error_fd, InheritedFile also_inherited) {
        if (actions.init_error != 0) return actions.init_error;
        if (attributes.init_error != 0) return attributes.init_error;
        if (also_inherited != no_inherited_file) {
            const int fd = static_cast<int>(also_inherited);
            if (const int step = posix_spawn_file_actions_adddup2(&actions.object, fd, fd); step != 0) return step;
        }
        sigset_t all_but_pipe, none;
        sigfillset(&all_but_pipe);
        sigdelset(&all_but_pipe, SIGPIPE);
        sigemptyset(&none);
        for (const int step : {
                 posix_spawn_file_actions_addopen(&actions.object, STDIN_FILENO, "/dev/null", O_RDONLY, 0),
                 posix_spawn_file_actions_adddup2(&actions.object, error_fd, STDERR_FILENO),
                 posix_spawnattr_setsigdefault(&attributes.object, &all_but_pipe),
                 posix_spawnattr_setsigmask(&attributes.object, &none),
                 posix_spawnattr_setflags(&attributes.object, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
             })
            if (step != 0) return step;
        return 0;
    }
};

// A child that runs until it was waited for. Should the run unwind before that
// (a handler that threw, no memory), the child is killed and reaped here: left
// alone it would go on writing parts nobody checks, into a closed pipe, and end
// as a zombie.
class StartedChild {
public:
    explicit StartedChild(pid_t child) : pid(child) {}
    ~StartedChild() {
        if (pid == 0) return;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
        }
    }
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;

    // Its wait status once it has ended; the errno when the wait failed, after
    // which the child is no longer this one's to end.
    int wait(int& status) {
        const pid_t child = pid;
        pid = 0;
        while (waitpid(child, &status, 0) == -1)
            if (errno != EINTR) return errno;
        return 0;
    }

private:
    pid_t pid;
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

// The end of a child that is asked to stop: SIGTERM, which FFmpeg answers by
// closing its part as a whole file, then SIGKILL once stop_grace has passed.
// The request may come on any thread; it only writes a byte to a pipe, which
// wakes the thread that runs the child, and that thread alone signals it. So no
// signal can reach another process that took the id of one already waited for.
class Stopping {
public:
    Stopping(pid_t child, int wake_read_fd, std::stop_token stop)
        : pid(child), wake_fd(wake_read_fd), request(std::move(stop)) {}

    int wake() const { return wake_fd; }

    // The thread that runs the child calls this whenever it wakes, with whether
    // the wake pipe was readable; it signals what is due and returns the
    // longest it may sleep now, in milliseconds (-1: until woken).
    int check(bool woken) {
        if (woken) {
            char byte = 0;
            while (::read(wake_fd, &byte, 1) == 1) {
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (!asked && request.stop_requested()) {
            ::kill(pid, SIGTERM);
            asked = true;
            deadline = now + stop_grace;
        }
        if (asked && !killed && now >= deadline) {
            ::kill(pid, SIGKILL);
            killed = true;
        }
        if (!asked || killed) return -1;
        // Rounded up, so the wake that follows finds the deadline passed.
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
    }

    bool was_asked() const { return asked; }
    bool was_killed() const { return killed; }

private:
    const pid_t pid;
    const int wake_fd;
    const std::stop_token request;
    bool asked = false;
    bool killed = false;
    std::chrono::steady_clock::time_point deadline;
};

// Reads the pipe to its end, which comes when the child and anything it started
// have closed it, so the child never blocks on a full pipe.
std::string drain(int fd, const std::vector<std::string>& argv, const OutputHandler& on_output, Stopping& stopping) {
    OutputTail tail(quoted_texts(argv));
    ErrorForwarding forwarding;
    char buffer[16 * 1024];
    int timeout = stopping.check(false);
    for (;;) {
        pollfd watched[] = {{fd, POLLIN, 0}, {stopping.wake(), POLLIN, 0}};
        const int ready = ::poll(watched, 2, timeout);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) throw std::system_error(errno, std::generic_category(), "Could not watch a program's output");
        timeout = stopping.check(watched[1].revents != 0);
        if (watched[0].revents == 0) continue;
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

// posix_spawn can only reset a signal to its default, so a child ignores SIGPIPE
// by keeping the program's own disposition: set here before every start, as Tcl
// sets it too.
void ignore_broken_pipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

// A child may close its standard error before it ends. Where a stop can still
// come, it is waited for without being reaped (so its id stays its own), waking
// for the stop and its deadline; else the wait that reaps it is all it needs.
void wait_for_end(pid_t pid, Stopping& stopping, const std::stop_token& stop) {
    if (!stop.stop_possible()) return;
    constexpr int look_again_ms = 50;
    int timeout = stopping.check(false);
    for (;;) {
        siginfo_t info{};
        const int waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (waited == 0 && info.si_pid != 0) return;
        if (waited != 0 && errno != EINTR) return;  // the wait that reaps it tells why
        pollfd wake{stopping.wake(), POLLIN, 0};
        const int ready = ::poll(&wake, 1, timeout < 0 ? look_again_ms : std::min(timeout, look_again_ms));
        timeout = stopping.check(ready > 0 && wake.revents != 0);
    }
}

// Writes a byte to the wake pipe: all a stop request does on its own thread.
struct WakeOnStop {
    int fd;
    void operator()() const noexcept {
        const char byte = 1;
        while (::write(fd, &byte, 1) < 0 && errno == EINTR) {
        }
    }
};

}  // namespace

ProgramOutcome run_program(const std::vector<std::string>& argv, const StartedHandler& on_started,
                           const OutputHandler& on_output, const std::stop_token& stop, InheritedFile also_inherited) {
    if (argv.empty()) throw std::runtime_error("No program was given to run.");

    ProgramOutcome outcome;
    outcome.arguments = argv;
    outcome.command_line = describe_command(argv);
    const auto refused = [&outcome](int error) {
        outcome.ending = ProgramOutcome::Ending::not_started;
        outcome.start_error = error;
        outcome.start_error_text = error_text(error);
        return outcome;
    };

    // posix_spawn only reads the strings; they stay owned by argv, which
    // outlives the call.
    std::vector<char*> c_argv;
    c_argv.reserve(argv.size() + 1);
    for (const std::string& argument : argv) c_argv.push_back(const_cast<char*>(argument.c_str()));
    c_argv.push_back(nullptr);

    // Close-on-exec on both ends, so children that other workers start meanwhile
    // hold neither: the read would otherwise wait for them to end as well.
    int pipe_ends[2];
    if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return refused(errno);
    const FileDescriptor read_end(pipe_ends[0]);
    FileDescriptor write_end(pipe_ends[1]);
    // Non-blocking, so that a request never waits on a full pipe and a wake
    // that finds nothing more to read goes on at once.
    int wake_ends[2];
    if (::pipe2(wake_ends, O_CLOEXEC | O_NONBLOCK) != 0) return refused(errno);
    const FileDescriptor wake_read(wake_ends[0]);
    const FileDescriptor wake_write(wake_ends[1]);

    // glibc reports a failed exec as posix_spawn's own result, so a missing or
    // non-executable engine is told apart from one that ran and returned 127.
    pid_t pid = 0;
    ignore_broken_pipes();
    {
        const SpawnSetup setup(write_end.get(), also_inherited);
        if (setup.error != 0) return refused(setup.error);
        const int spawn_error =
            posix_spawn(&pid, argv[0].c_str(), &setup.actions.object, &setup.attributes.object, c_argv.data(), environ);
        if (spawn_error != 0) return refused(spawn_error);
    }
    StartedChild child(pid);
    write_end.reset();
    if (on_started) on_started(pid);

    Stopping stopping(pid, wake_read.get(), stop);
    {
        // Gone before the pipe it writes to; it runs at once if stop was
        // requested already.
        const std::stop_callback wake_on_stop(stop, WakeOnStop{wake_write.get()});
        outcome.last_lines = drain(read_end.get(), argv, on_output, stopping);
        wait_for_end(pid, stopping, stop);
    }
    outcome.stop_asked = stopping.was_asked();

    int status = 0;
    if (const int wait_error = child.wait(status); wait_error != 0)
        throw std::system_error(wait_error, std::generic_category(), "Could not wait for " + outcome.command_line);

    // Without WUNTRACED, waitpid only reports children that have ended: either
    // killed by a signal or exited on their own.
    if (WIFSIGNALED(status)) {
        outcome.ending = ProgramOutcome::Ending::signalled;
        outcome.signal_number = WTERMSIG(status);
        outcome.signal_text = signal_text(outcome.signal_number);
        // A child that ended on its own just before the kill is not one killed.
        outcome.ended_by_force = stopping.was_killed() && outcome.signal_number == SIGKILL;
    } else {
        outcome.ending = ProgramOutcome::Ending::exited;
        outcome.exit_status = WEXITSTATUS(status);
    }
    return outcome;
}
