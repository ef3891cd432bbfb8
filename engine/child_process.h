#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Called on the thread that runs the child, right after the child started, with
// its process id. Must not throw.
using StartedHandler = std::function<void(long long process_id)>;

// Called on the thread that drains the child's standard error with each piece of
// it as it comes, the same bytes OutputTail reads. Must not throw.
using OutputHandler = std::function<void(std::string_view bytes)>;

// Runs argv[0] (a path, used as it is: no search, no shell) with argv as its
// arguments and waits for it, with no time limit. The child reads the null
// device as its standard input, and starts with default signal dispositions and
// no blocked signals (Windows: with no crash dialogs). It shares the program's
// standard output, working directory and environment. Its standard error comes
// through a pipe: every byte is written on to the program's own at once, and the
// last lines (see OutputTail) are kept, and on_output sees it all.
// Returns those last lines. Throws std::runtime_error when the child cannot be
// started (the system's message), or when it ends with a status other than 0,
// by a signal or (Windows) by a crash: the command, how it ended, its last lines.
std::string run_program(const std::vector<std::string>& argv, const StartedHandler& on_started = {},
                        const OutputHandler& on_output = {});

// The command as one readable line, for failure messages.
std::string describe_command(const std::vector<std::string>& argv);

// text, then a child's last lines (as run_program keeps them), one per line.
std::string with_last_lines(std::string text, const std::string& last_lines);

// The failure text of a child that ended badly: "Command <argv> <outcome>.",
// then its last lines.
std::string command_failure(const std::vector<std::string>& argv, const std::string& outcome,
                            const std::string& last_lines);
