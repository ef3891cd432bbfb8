#include "app/dropped_path.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace {

constexpr std::string_view white_space = " \t\n\v\f\r";

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(white_space);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(white_space);
    return text.substr(first, last - first + 1);
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
           });
}

// The part of a path that ".." can never climb out of, and whether it ends in
// a root: "C:" lets ".." pile up after it, "C:\" swallows them.
struct Anchor {
    std::string_view prefix;
    bool rooted;
};

// Expects backslashes only. A network path keeps "\\server\share" as its
// drive; a "//?/UNC/" path, which only reaches here with its slashes turned,
// has its server and share one level further in.
Anchor windows_anchor(std::string_view path) {
    if (path.starts_with("\\\\")) {
        const std::size_t start = starts_with_ignoring_case(path, R"(\\?\UNC\)") ? 8 : 2;
        const auto server_end = path.find('\\', start);
        const auto share_end = server_end == std::string_view::npos ? server_end : path.find('\\', server_end + 1);
        if (share_end == std::string_view::npos) {
            return {path, false};
        }
        return {path.substr(0, share_end + 1), true};
    }
    if (path.starts_with('\\')) {
        return {path.substr(0, 1), true};
    }
    if (path.size() >= 2 && path[1] == ':') {
        const bool rooted = path.size() >= 3 && path[2] == '\\';
        return {path.substr(0, rooted ? 3 : 2), rooted};
    }
    return {{}, false};
}

// POSIX leaves the meaning of exactly two leading slashes to the system, so
// they are kept; any other number of leading slashes means the plain root.
Anchor posix_anchor(std::string_view path) {
    if (!path.starts_with('/')) {
        return {{}, false};
    }
    const bool double_slash = path.starts_with("//") && !path.starts_with("///");
    return {path.substr(0, double_slash ? 2 : 1), true};
}

std::string folded(std::string_view prefix, bool rooted, std::string_view rest, char separator) {
    std::vector<std::string_view> components;
    while (!rest.empty()) {
        const auto end = std::min(rest.find(separator), rest.size());
        const auto component = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));

        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            if (!components.empty() && components.back() != "..") {
                components.pop_back();
                continue;
            }
            if (components.empty() && rooted) {
                continue;
            }
        }
        components.push_back(component);
    }
    // With nothing before it, a first name such as "a:b" would read as a drive
    // once the "." or "x\.." in front of it is gone.
    if (prefix.empty() && separator == '\\' && !components.empty() && components.front().size() >= 2 &&
        components.front()[1] == ':') {
        components.insert(components.begin(), ".");
    }

    std::string result(prefix);
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) {
            result += separator;
        }
        result += components[i];
    }
    return result.empty() ? "." : result;
}

}  // namespace

std::string normalize_dropped_path(std::string_view dropped, PathRules rules) {
    const auto inside = trimmed(dropped);
    // Tk hands over an element whose path contains spaces wrapped in braces.
    // The inner text is taken as it is: spaces inside the braces are the path's own,
    // and white space around them only wrapped them.
    if (inside.size() >= 2 && inside.starts_with('{') && inside.ends_with('}')) {
        return normalize_path_lexically(inside.substr(1, inside.size() - 2), rules);
    }
    // White space at the ends of a POSIX name is part of it ("clip.mp4 " is not
    // "clip.mp4"); Windows drops blanks at the end of a name itself.
    return normalize_path_lexically(rules == PathRules::windows ? inside : dropped, rules);
}

std::string normalize_path_lexically(std::string_view path, PathRules rules) {
    if (rules == PathRules::posix) {
        const auto anchor = posix_anchor(path);
        return folded(anchor.prefix, anchor.rooted, path.substr(anchor.prefix.size()), '/');
    }

    // Windows itself skips all parsing of these paths, so rewriting them could
    // name a different file.
    if (path.starts_with(R"(\\?\)") || path.starts_with(R"(\\.\)")) {
        return std::string(path);
    }
    std::string backslashed(path);
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const auto anchor = windows_anchor(backslashed);
    return folded(anchor.prefix, anchor.rooted, std::string_view(backslashed).substr(anchor.prefix.size()), '\\');
}
