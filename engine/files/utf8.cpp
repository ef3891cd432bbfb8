/*
 * Decodes the first character of UTF-8 text, taking the length from the lead byte, and rejects
 * malformed sequences.
 */
#include "engine/files/utf8.h"

std::optional<Utf8Character> first_utf8_character(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned lead = byte(0);
    std::size_t length = 0;
    char32_t point = 0;
    if (lead < 0x80) {
        length = 1;
        point = lead;
    } else if ((lead & 0xE0U) == 0xC0) {
        length = 2;
        point = lead & 0x1FU;
    } else if ((lead & 0xF0U) == 0xE0) {
        length = 3;
        point = lead & 0x0FU;
    } else if ((lead & 0xF8U) == 0xF0) {
        length = 4;
        point = lead & 0x07U;
    } else {
        return std::nullopt;
    }
    // Must come before the loop, which reads up to length bytes.
    if (length > text.size()) return std::nullopt;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = byte(i);
        if ((next & 0xC0U) != 0x80) return std::nullopt;
        point = (point << 6U) | (next & 0x3FU);
    }
    // The smallest code point that needs each length, indexed by length: C0 80 decodes to 0, below
    // the 0x80 for two bytes, so it is refused as overlong.
    constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < shortest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return std::nullopt;
    return Utf8Character{point, length};
}
