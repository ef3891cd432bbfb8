#pragma once

#include <string>
#include <string_view>
#include <vector>

// The quoting rules of the Microsoft C runtime's argument parser, kept pure so
// they build and are tested on every system.

// Quotes one argument so that the C runtime's parser gives it back unchanged.
std::string quote_windows_argument(std::string_view argument);

// Joins argv into one command line. argv[0] follows the program-name rule
// (always quoted, no backslash escapes); the rest follow quote_windows_argument.
std::string join_windows_command_line(const std::vector<std::string>& argv);
