#include "fuzz/path_properties.h"

#include <vector>

#include "fuzz/fuzz_check.h"

namespace {

bool is_path_separator(char c, PathRules rules) {
    return c == '/' || (rules == PathRules::windows && c == '\\');
}

// The end of the part before the first component, worked out from each system's
// rules rather than taken from the code under test: POSIX's "/" or "//", a
// Windows drive ("C:") or network share ("\\server\share"), each with the
// separator that roots it.
std::size_t prefix_length(std::string_view path, PathRules rules) {
    const auto separator_at = [&](std::size_t i) { return i < path.size() && is_path_separator(path[i], rules); };
    if (rules == PathRules::posix) {
        if (path.starts_with("//") && !path.starts_with("///")) return 2;
        return path.starts_with('/') ? 1 : 0;
    }
    std::size_t length = 0;
    if (separator_at(0) && separator_at(1)) {
        length = 2;
        for (int part = 0; part < 2; ++part) {  // server, then share
            while (length < path.size() && !separator_at(length)) ++length;
            if (part == 0 && separator_at(length)) ++length;
        }
    } else if (separator_at(0)) {
        return 1;
    } else if (path.size() >= 2 && path[1] == ':') {
        length = 2;
    }
    return separator_at(length) ? length + 1 : length;
}

std::vector<std::string_view> components_of(std::string_view rest, PathRules rules) {
    std::vector<std::string_view> components;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || is_path_separator(rest[i], rules)) {
            components.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    return components;
}

}  // namespace

void check_normalized_path(std::string_view dropped, PathRules rules) {
    const auto path = normalize_dropped_path(dropped, rules);
    FUZZ_CHECK(!path.empty());
    FUZZ_CHECK(normalize_path_lexically(path, rules) == path);
    // White space at the ends of a POSIX name is part of it: an element that
    // braces do not wrap is the path itself, only normalised.
    if (rules == PathRules::posix && !(dropped.find_first_of('{') < dropped.find_last_of('}')))
        FUZZ_CHECK(path == normalize_path_lexically(dropped, rules));

    // Windows reads "\\?\" and "\\.\" paths as they are, so they are kept as they are.
    if (rules == PathRules::windows && (path.starts_with(R"(\\?\)") || path.starts_with(R"(\\.\)"))) return;
    if (path == ".") return;
    // One spelling of the separator, so equal paths compare equal.
    if (rules == PathRules::windows) FUZZ_CHECK(path.find('/') == std::string::npos);

    const auto prefix = prefix_length(path, rules);
    const auto rest = std::string_view(path).substr(prefix);
    if (rest.empty()) return;
    const bool rooted = prefix > 0 && is_path_separator(path[prefix - 1], rules);
    const auto components = components_of(rest, rules);
    for (std::size_t i = 0; i < components.size(); ++i) {
        FUZZ_CHECK(!components[i].empty());  // no doubled, leading or trailing separator
        // The one "." kept is the one that stops a relative first name reading as a drive.
        FUZZ_CHECK(components[i] != "." ||
                   (rules == PathRules::windows && prefix == 0 && i == 0 && components.size() > 1 &&
                    components[1].size() >= 2 && components[1][1] == ':'));
        // Below a root ".." climbs out of nothing; elsewhere it never follows a name it could fold.
        if (components[i] == "..") FUZZ_CHECK(!rooted && (i == 0 || components[i - 1] == ".."));
    }
}
