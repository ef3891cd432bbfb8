#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How a command is written so that it can be pasted where the user would run it.
enum class CommandQuoting {
    posix_shell,  // a POSIX shell's words: single quotes where needed
    windows,      // the command line CreateProcessW is given (the Microsoft C runtime's rules)
};

#ifdef _WIN32
inline constexpr CommandQuoting native_command_quoting = CommandQuoting::windows;
#else
inline constexpr CommandQuoting native_command_quoting = CommandQuoting::posix_shell;
#endif

// argv laid out for a reader: when folder is not empty, a first line
// "In the folder <folder>:" and then the command with every argument after the
// program that lies directly in folder written as its file name; otherwise the
// command alone. Every name is shown escaped and shortened to longest_name
// characters, then quoted by quoting.
std::string command_text(const std::vector<std::string>& argv, const std::string& folder, CommandQuoting quoting,
                         std::size_t longest_name);
