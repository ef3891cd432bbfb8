#include "app/dropped_path.h"

#include "engine/files/lexical_path.h"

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
