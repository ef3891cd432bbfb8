/*
 * Prepares outside text for display in two steps: escape_controls replaces what would disturb the
 * layout, then shorten_middle limits the length. shown_name runs them in that order, so an escape
 * counts at its written length, and invalid bytes are already valid characters when the text is
 * cut.
 */
#include "engine/files/shown_text.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/files/utf8.h"

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view ellipsis = "\xE2\x80\xA6";     // "…"

bool reorders_text(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string escaped(char32_t c) {
    switch (c) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            break;
    }
    char text[12];
    if (c < 0x80)
        std::snprintf(text, sizeof text, "\\x%02x", static_cast<unsigned>(c));
    else
        std::snprintf(text, sizeof text, "\\u%04X", static_cast<unsigned>(c));
    return text;
}

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        const auto character = first_utf8_character(text);
        if (!character) {
            result += replacement;
            // Only one byte is skipped, so a valid character right after a bad byte survives; each
            // bad byte gives its own U+FFFD.
            text.remove_prefix(1);
            continue;
        }
        const char32_t c = character->code_point;
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || reorders_text(c))
            result += escaped(c);
        else
            result += text.substr(0, character->length);
        text.remove_prefix(character->length);
    }
    return result;
}

// Cuts fall on offsets from starts, so no UTF-8 sequence is split, and longest counts code points,
// not bytes or screen columns.
std::string shorten_middle(std::string_view text, std::size_t longest) {
    std::vector<std::size_t> starts;  // byte offset of every character
    for (std::size_t at = 0; at < text.size();) {
        starts.push_back(at);
        const auto character = first_utf8_character(text.substr(at));
        at += character ? character->length : 1;
    }
    if (longest == 0) return {};
    if (starts.size() <= longest) return std::string(text);
    // One place is kept for the ellipsis: "abcdefgh" with longest 5 gives head 2 and tail 2, so
    // "ab…gh".
    const std::size_t head = (longest - 1) / 2;
    const std::size_t tail = head;
    std::string result(text.substr(0, starts[head]));
    result += ellipsis;
    result += text.substr(starts[starts.size() - tail]);
    return result;
}

std::string shown_name(std::string_view name, std::size_t longest) {
    return shorten_middle(escape_controls(name), longest);
}
