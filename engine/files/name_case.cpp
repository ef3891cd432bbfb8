/*
 * Folds text to capitals so that names can be compared without regard to letter case.
 * fold_letter_case decodes one character at a time, maps it through capital_of and encodes the
 * result again with append_utf8. The result is a key for comparing, not a name to open: different
 * letters can meet in one capital, and the byte length can shrink.
 */
#include "engine/files/name_case.h"

#include <cstddef>

#include "engine/files/utf8.h"

namespace {

// The leading byte carries the length mark and top bits, each later byte six more bits: 0x178
// gives 0xC5 0xB8.
void append_utf8(std::string& text, char32_t point) {
    const auto put = [&](char32_t bits) { text.push_back(static_cast<char>(bits)); };
    if (point < 0x80) {
        put(point);
    } else if (point < 0x800) {
        put(0xC0U | (point >> 6U));
        put(0x80U | (point & 0x3FU));
    } else if (point < 0x10000) {
        put(0xE0U | (point >> 12U));
        put(0x80U | ((point >> 6U) & 0x3FU));
        put(0x80U | (point & 0x3FU));
    } else {
        put(0xF0U | (point >> 18U));
        put(0x80U | ((point >> 12U) & 0x3FU));
        put(0x80U | ((point >> 6U) & 0x3FU));
        put(0x80U | (point & 0x3FU));
    }
}

bool odd(char32_t point) {
    return (point & 1U) != 0;
}

// The capital of a small letter, by the alphabets' code charts: most blocks
// place capitals at a fixed distance, Latin Extended-A pairs them side by side.
char32_t capital_of(char32_t point) {
    if (point >= U'a' && point <= U'z') return point - 0x20;
    if (point >= 0xE0 && point <= 0xFE && point != 0xF7) return point - 0x20;     // à..þ, not ÷
    if (point == 0xFF) return 0x178;                                              // ÿ
    // Must come before the paired range below, which holds 0x131 too and would make it 0x130.
    if (point == 0x131) return U'I';                                              // dotless ı
    if (point >= 0x100 && point <= 0x137 && odd(point)) return point - 1;         // ā..ķ
    // Here capitals have the odd numbers, so the parity test turns round: 0x13A gives 0x139. It
    // turns again at 0x14A and 0x179.
    if (point >= 0x139 && point <= 0x148 && !odd(point)) return point - 1;        // ĺ..ň
    if (point >= 0x14A && point <= 0x177 && odd(point)) return point - 1;         // ŋ..ŷ
    if (point >= 0x179 && point <= 0x17E && !odd(point)) return point - 1;        // ź..ž
    if (point == 0x17F) return U'S';                                              // long ſ
    // Final sigma is left out because 0x3C2 - 0x20 is no letter; the next line gives it the
    // capital that 0x3C3 gets here, so both sigmas compare equal.
    if (point >= 0x3B1 && point <= 0x3CB && point != 0x3C2) return point - 0x20;  // α..ϋ
    if (point == 0x3C2) return 0x3A3;                                             // final ς
    if (point == 0x3AC) return 0x386;                                             // ά
    if (point >= 0x3AD && point <= 0x3AF) return point - 0x25;                    // έ ή ί
    if (point == 0x3CC) return 0x38C;                                             // ό
    if (point == 0x3CD || point == 0x3CE) return point - 0x3F;                    // ύ ώ
    if (point >= 0x430 && point <= 0x44F) return point - 0x20;                    // а..я
    if (point >= 0x450 && point <= 0x45F) return point - 0x50;                    // ѐ..џ
    return point;
}

}  // namespace

std::string fold_letter_case(const std::string& text) {
    std::string folded;
    folded.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        if (const auto character = first_utf8_character(std::string_view(text).substr(position))) {
            append_utf8(folded, capital_of(character->code_point));
            position += character->length;
        } else {
            // A byte that starts no valid character is copied alone, and decoding resumes at the
            // next one.
            folded.push_back(text[position++]);
        }
    }
    return folded;
}
