#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "engine/process/program_outcome.h"

// Called on the thread that runs the child, right after the child started, with
// its process id. Should not throw: when it does, the child is killed and waited
// for before the exception goes on.
using StartedHandler = std::function<void(long long process_id)>;

// Called on the thread that drains the child's standard error with each piece of
// it as it comes, the same bytes OutputTail reads. Must not throw.
using OutputHandler = std::function<void(std::string_view bytes)>;

// An open file a child inherits besides its standard streams: a descriptor on
// POSIX, a HANDLE's value on Windows.
using InheritedFile = std::intptr_t;
constexpr InheritedFile no_inherited_file = -1;

// Runs argv[0] (a path, used as it is: no search, no shell) with argv as its
// arguments and waits for it, with no time limit. The child's standard input
// gives it no keys: the null device (Windows: a pipe that only a stop writes
// to, which FFmpeg polls without waiting), and it starts with default signal
// dispositions and no blocked signals, but SIGPIPE ignored (POSIX: the
// program's own is set so), so that it goes on when the program has ended
// (Windows: with no crash dialogs). It shares the program's standard output,
// working directory and environment. Its standard error comes through a pipe:
// every byte is written on to the program's own at once, and the last lines
// (see OutputTail) are kept, and on_output sees it all. Of the program's other
// files it inherits only also_inherited, when given.
// Once stop is requested, the child is asked to end as FFmpeg ends cleanly,
// closing the part it writes: SIGTERM (Windows: "q" on that pipe). Should it
// not have ended stop_grace later, it is killed. The outcome tells both.
// Returns how the run ended: not started (the system's reason), exited with a
// status, killed by a signal or (Windows) crashed. Throws only when it cannot go
// on: no program given, an argument the system cannot be given, no memory, or
// the wait itself failing; a child it started is ended and waited for first.
ProgramOutcome run_program(const std::vector<std::string>& argv, const StartedHandler& on_started = {},
                           const OutputHandler& on_output = {}, const std::stop_token& stop = {},
                           InheritedFile also_inherited = no_inherited_file);

// How long a child asked to stop has before it is killed.
inline constexpr std::chrono::seconds stop_grace{10};

// The command as one line a POSIX shell reads back as argv: the command line of
// a POSIX run's outcome.
std::string describe_command(const std::vector<std::string>& argv);
