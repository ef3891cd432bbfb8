#include "engine/output_names.h"

#include <algorithm>

namespace {

std::string_view separators_for(PathRules rules) {
    return rules == PathRules::windows ? "\\/" : "/";
}

bool is_separator(char c, PathRules rules) {
    return separators_for(rules).find(c) != std::string_view::npos;
}

// Length of the part of the path no split may cut into: a Windows drive ("C:"
// or a network "\\server\share") with the one separator that roots it, or
// POSIX's leading slashes, which all stay with the root.
std::size_t anchor_length(std::string_view path, PathRules rules) {
    const auto is_separator_at = [&](std::size_t i) { return i < path.size() && is_separator(path[i], rules); };
    if (rules == PathRules::posix) {
        return std::min(path.find_first_not_of('/'), path.size());
    }
    std::size_t drive_length = 0;
    if (is_separator_at(0) && is_separator_at(1)) {
        const auto server_end = path.find_first_of(separators_for(rules), 2);
        drive_length = server_end == std::string_view::npos
                           ? path.size()
                           : std::min(path.find_first_of(separators_for(rules), server_end + 1), path.size());
    } else if (path.size() >= 2 && path[1] == ':' && !is_separator_at(0)) {
        drive_length = 2;
    }
    return is_separator_at(drive_length) ? drive_length + 1 : drive_length;
}

std::string_view without_trailing_separators(std::string_view text, PathRules rules) {
    const auto last_kept = text.find_last_not_of(separators_for(rules));
    return last_kept == std::string_view::npos ? std::string_view{} : text.substr(0, last_kept + 1);
}

bool is_bare_drive(std::string_view directory, PathRules rules) {
    return rules == PathRules::windows && directory.size() == 2 && directory[1] == ':' &&
           !is_separator(directory[0], rules);
}

// A leading dot belongs to the name (".hidden" has no extension), and so does
// every dot of a name made only of dots.
std::string_view without_extension(std::string_view filename) {
    const auto dot = filename.rfind('.');
    if (dot == std::string_view::npos || filename.find_first_not_of('.') >= dot) {
        return filename;
    }
    return filename.substr(0, dot);
}

std::string escaped_for_template(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '%') {
            result += '%';
        }
        result += c;
    }
    return result;
}

}  // namespace

OutputNames output_names(std::string_view file_path, PathRules rules) {
    const auto anchor = file_path.substr(0, anchor_length(file_path, rules));
    const auto rest = file_path.substr(anchor.size());
    const auto last_separator = rest.find_last_of(separators_for(rules));
    const auto head_length = last_separator == std::string_view::npos ? 0 : last_separator + 1;

    OutputNames names;
    names.directory =
        std::string(anchor) + std::string(without_trailing_separators(rest.substr(0, head_length), rules));
    names.filename = std::string(rest.substr(head_length));
    names.name = std::string(without_extension(names.filename));

    // Joined before escaping: a doubled "%" must not change how join_path reads the directory.
    names.output_pattern = escaped_for_template(join_path(names.directory, names.name + "_part", rules)) + "%03d.mp4";
    return names;
}

std::string join_path(std::string_view directory, std::string_view file, PathRules rules) {
    std::string joined(directory);
    // "C:x" is x in the drive's current directory; "C:\x" would be x at its root.
    if (!directory.empty() && !is_bare_drive(directory, rules) && !is_separator(directory.back(), rules)) {
        joined += rules == PathRules::windows ? '\\' : '/';
    }
    joined += file;
    return joined;
}

std::string part_path(const OutputNames& names, unsigned number, PathRules rules) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return join_path(names.directory, names.name + "_part" + digits + ".mp4", rules);
}
