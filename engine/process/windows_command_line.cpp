#include "engine/process/windows_command_line.h"

std::string quote_windows_argument(std::string_view argument) {
    // The runtime splits only on space and tab; newline and vertical tab are
    // quoted as well because parsers built on isspace() split on them too.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string_view::npos)
        return std::string(argument);

    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes mean something only when a quote follows them: each pair
        // becomes one backslash and an odd one makes the quote literal.
        if (c == '"')
            quoted.append(2 * backslashes + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        quoted += c;
        backslashes = 0;
    }
    // A trailing run comes before the closing quote, so it is doubled to keep
    // that quote from being escaped.
    quoted.append(2 * backslashes, '\\');
    quoted += '"';
    return quoted;
}

std::string join_windows_command_line(const std::vector<std::string>& argv) {
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i == 0) {
            // The runtime reads the program name up to the next quote without
            // any escapes, and a Windows file name cannot hold a quote, so the
            // path goes in as it is, trailing backslashes included.
            line += '"' + argv[0] + '"';
        } else {
            line += ' ';
            line += quote_windows_argument(argv[i]);
        }
    }
    return line;
}
