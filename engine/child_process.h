#pragma once

#include <string>
#include <vector>

// Runs argv[0] (a path, used as it is: no search, no shell) with argv as its
// arguments. The child inherits the standard streams, working directory and
// environment. Blocks until the child has ended, with no time limit.
// Throws std::runtime_error when the child cannot be started (the system's
// message), exits with a status other than 0 (names the command and the
// status), or is killed by a signal (names the command and the signal).
void run_program(const std::vector<std::string>& argv);

// The command as one readable line, for failure messages.
std::string describe_command(const std::vector<std::string>& argv);
