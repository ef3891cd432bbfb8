/*
 * Parses the segment list line by line, keeping the two numbers that end each line and stopping at
 * the first one cut short or malformed.
 */
#include "engine/record/part_list.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace {

std::optional<double> number(std::string_view text) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "inf" and "nan", and stops at trailing text without an error, so
    // both are turned away here.
    if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

// The name comes first and may hold commas (quoted, as csv does), so the two
// numbers are read from the line's end.
std::vector<ListedPart> listed_parts(std::string_view list) {
    std::vector<ListedPart> parts;
    for (std::size_t at = 0;;) {
        const auto end = list.find('\n', at);
        if (end == std::string_view::npos) break;
        auto line = list.substr(at, end - at);
        at = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto second = line.rfind(',');
        // A comma at 0 would make second - 1 wrap around to npos, and the next search would find
        // the same comma again.
        if (second == std::string_view::npos || second == 0) break;
        const auto first = line.rfind(',', second - 1);
        if (first == std::string_view::npos) break;
        const auto start = number(line.substr(first + 1, second - first - 1));
        const auto finish = number(line.substr(second + 1));
        if (!start || !finish) break;
        parts.push_back({*start, *finish});
    }
    return parts;
}
