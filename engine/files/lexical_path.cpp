#include "engine/files/lexical_path.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

std::string_view separators(PathRules rules) {
    return rules == PathRules::windows ? "\\/" : "/";
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// POSIX leaves the meaning of exactly two leading slashes to the system, so
// they are kept; any other number of leading slashes means the plain root.
PathRoot posix_root(std::string_view path) {
    if (!path.starts_with('/')) return {};
    const bool double_slash = path.starts_with("//") && !path.starts_with("///");
    return {path.substr(0, double_slash ? 2 : 1), true};
}

// A network path's drive is "\\server\share"; a literal "\\?\UNC\" one has its
// server and share one level further in. Without a share, the whole path is
// the drive, and nothing roots it.
PathRoot windows_root(std::string_view path) {
    const auto separator_at = [&](std::size_t i) {
        return i < path.size() && is_separator(path[i], PathRules::windows);
    };
    if (separator_at(0) && separator_at(1)) {
        const bool literal_unc = path.size() >= 8 && path[2] == '?' && separator_at(3) &&
                                 equal_ignoring_case(path.substr(4, 3), "UNC") && separator_at(7);
        const auto server_end = path.find_first_of(separators(PathRules::windows), literal_unc ? 8 : 2);
        const auto share_end = server_end == std::string_view::npos
                                   ? server_end
                                   : path.find_first_of(separators(PathRules::windows), server_end + 1);
        if (share_end == std::string_view::npos) return {path, false};
        return {path.substr(0, share_end + 1), true};
    }
    if (separator_at(0)) return {path.substr(0, 1), true};
    if (starts_with_drive(path, PathRules::windows)) {
        const bool rooted = separator_at(2);
        return {path.substr(0, rooted ? 3 : 2), rooted};
    }
    return {};
}

std::string_view without_trailing_separators(std::string_view text, PathRules rules) {
    const auto last_kept = text.find_last_not_of(separators(rules));
    return last_kept == std::string_view::npos ? std::string_view{} : text.substr(0, last_kept + 1);
}

// The path's components after its root, with "." and ".." folded away where
// they can be, joined back behind the root.
std::string folded(const PathRoot& root, std::string_view rest, PathRules rules) {
    std::vector<std::string_view> components;
    while (!rest.empty()) {
        const auto end = std::min(rest.find_first_of(separators(rules)), rest.size());
        const auto component = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));

        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (!components.empty() && components.back() != "..") {
                components.pop_back();
                continue;
            }
            if (components.empty() && root.rooted) continue;
        }
        components.push_back(component);
    }
    // With nothing before it, a first name such as "a:b" would read as a drive
    // once the "." or "x\.." in front of it is gone.
    if (root.prefix.empty() && !components.empty() && starts_with_drive(components.front(), rules)) {
        components.insert(components.begin(), ".");
    }

    std::string result(root.prefix);
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) result += preferred_separator(rules);
        result += components[i];
    }
    return result.empty() ? "." : result;
}

}  // namespace

bool is_separator(char c, PathRules rules) {
    return separators(rules).find(c) != std::string_view::npos;
}

char preferred_separator(PathRules rules) {
    return rules == PathRules::windows ? '\\' : '/';
}

bool starts_with_drive(std::string_view text, PathRules rules) {
    return rules == PathRules::windows && text.size() >= 2 && text[1] == ':' && !is_separator(text[0], rules);
}

PathRoot path_root(std::string_view path, PathRules rules) {
    return rules == PathRules::windows ? windows_root(path) : posix_root(path);
}

PathSplit split_path(std::string_view path, PathRules rules) {
    const auto root = path_root(path, rules).prefix;
    const auto rest = path.substr(root.size());
    const auto last_separator = rest.find_last_of(separators(rules));
    const auto head_length = last_separator == std::string_view::npos ? 0 : last_separator + 1;
    return {std::string(root) + std::string(without_trailing_separators(rest.substr(0, head_length), rules)),
            std::string(rest.substr(head_length))};
}

std::string parent_directory(std::string_view path, PathRules rules) {
    return split_path(path, rules).directory;
}

std::string file_name(std::string_view path, PathRules rules) {
    return split_path(path, rules).file_name;
}

std::string_view stem(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    if (dot == std::string_view::npos || file_name.find_first_not_of('.') >= dot) return file_name;
    return file_name.substr(0, dot);
}

std::string join_path(std::string_view directory, std::string_view file, PathRules rules) {
    std::string joined(directory);
    // "C:x" is x in the drive's current directory; "C:\x" would be x at its root.
    const bool bare_drive = directory.size() == 2 && starts_with_drive(directory, rules);
    if (!directory.empty() && !bare_drive && !is_separator(directory.back(), rules)) {
        joined += preferred_separator(rules);
    }
    joined += file;
    return joined;
}

std::string normalize_path_lexically(std::string_view path, PathRules rules) {
    if (rules == PathRules::posix) {
        const auto root = path_root(path, rules);
        return folded(root, path.substr(root.prefix.size()), rules);
    }
    // Windows itself skips all parsing of these paths, so rewriting them could
    // name a different file.
    if (path.starts_with(R"(\\?\)") || path.starts_with(R"(\\.\)")) return std::string(path);
    std::string backslashed(path);
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const auto root = path_root(backslashed, rules);
    return folded(root, std::string_view(backslashed).substr(root.prefix.size()), rules);
}
