#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// One character at the start of UTF-8 text.
struct Utf8Character {
    char32_t code_point;
    std::size_t length;  // in bytes, 1 to 4
};

// The character text starts with, or nothing when its first bytes are not a
// well-formed sequence (cut short, overlong, a surrogate, beyond U+10FFFF).
std::optional<Utf8Character> first_utf8_character(std::string_view text);
