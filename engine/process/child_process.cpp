#include "engine/process/child_process.h"

#include <string_view>

namespace {

// Anything outside this set could be read differently when the line is pasted
// into a shell, so it gets quoted. Bytes of multi-byte UTF-8 characters are left
// alone: file names with accents stay readable.
bool is_plain(unsigned char c) {
    if (c >= 0x80) return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-_./:,+=@%").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string describe_argument(const std::string& argument) {
    bool needs_quotes = argument.empty();
    for (const char c : argument) needs_quotes = needs_quotes || !is_plain(static_cast<unsigned char>(c));
    if (!needs_quotes) return argument;

    std::string quoted = "'";
    for (char c : argument) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

}  // namespace

std::string describe_command(const std::vector<std::string>& argv) {
    std::string line;
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i > 0) line += ' ';
        line += describe_argument(argv[i]);
    }
    return line;
}
