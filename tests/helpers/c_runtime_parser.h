#pragma once

// The Microsoft C runtime's reading of a command line, written from its
// documented rules and kept apart from the quoting code so that each checks the
// other. Shared by the quoting tests and the quoting fuzz target.

#include <string>
#include <vector>

namespace test_support {

inline std::vector<std::string> parse_like_c_runtime(const std::string& line) {
    std::vector<std::string> argv;
    std::size_t i = 0;
    const auto at_blank = [&] { return i < line.size() && (line[i] == ' ' || line[i] == '\t'); };

    std::string program;
    bool in_quotes = false;
    while (i < line.size() && (in_quotes || !at_blank())) {
        if (line[i] == '"')
            in_quotes = !in_quotes;
        else
            program += line[i];
        ++i;
    }
    argv.push_back(program);

    for (;;) {
        while (at_blank()) ++i;
        if (i == line.size()) break;
        std::string argument;
        in_quotes = false;
        while (i < line.size() && (in_quotes || !at_blank())) {
            std::size_t backslashes = 0;
            while (i < line.size() && line[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < line.size() && line[i] == '"') {
                argument.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    argument += '"';
                } else if (in_quotes && i + 1 < line.size() && line[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    in_quotes = !in_quotes;
                }
                ++i;
            } else {
                argument.append(backslashes, '\\');
                if (i < line.size() && (in_quotes || !at_blank())) {
                    argument += line[i];
                    ++i;
                }
            }
        }
        argv.push_back(argument);
    }
    return argv;
}

}  // namespace test_support
