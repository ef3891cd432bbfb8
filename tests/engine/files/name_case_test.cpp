/*
 * Checks that fold_letter_case brings UTF-8 names to capitals, so that names differing only in
 * case compare equal, and that it passes through bytes that are not valid UTF-8.
 */
#include "engine/files/name_case.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FoldLetterCase, CapitalisesLettersOfEveryCasedAlphabetAndLeavesTheRest) {
    // The result can differ in length, as "ı" takes two bytes and "I" one. Some literals are split
    // because a hex escape would otherwise swallow the letters a to f after it.
    const struct {
        std::string text, folded;
    } cases[] = {
        {"clip.mov", "CLIP.MOV"},
        {"C:\\Vidéos\\été 2024.mkv", "C:\\VIDÉOS\\ÉTÉ 2024.MKV"},
        {"àþ÷ÿ", "ÀÞ÷Ÿ"},
        {"ßŉĸ", "ßŉĸ"},  // no capital of their own
        {"āķĺňŋŷźžĳ", "ĀĶĹŇŊŶŹŽĲ"},
        {"ıſ", "IS"},
        {"αωςάέήίόύώϊ", "ΑΩΣΆΈΉΊΌΎΏΪ"},
        {"клип ёђџ", "КЛИП ЁЂЏ"},
        {"会議 🎬 %d {x}", "会議 🎬 %D {X}"},
        {"\xff\xfe"
         "abc",
         "\xff\xfe"
         "ABC"},  // not UTF-8: kept byte for byte
        {"a\xc0\xaf"
         "b",
         "A\xc0\xaf"
         "B"},                               // an overlong "/" is no character
        {"\xed\xa0\x80z", "\xed\xa0\x80Z"},  // nor is an encoded surrogate
        {"x\xc3", "X\xc3"},                  // cut off at the end
    };
    for (const auto& c : cases) EXPECT_EQ(fold_letter_case(c.text), c.folded) << c.text;
}

TEST(FoldLetterCase, NamesDifferingOnlyInCaseFoldToOne) {
    // Letters fold one for one, so "ß" does not become "SS" and straße stays apart from STRASSE.
    const struct {
        std::string a, b;
        bool one;
    } cases[] = {
        {"C:\\V\\CLIP", "c:\\v\\clip", true}, {"/v/Été", "/v/été", true},      {"/v/Клип", "/v/КЛИП", true},
        {"/v/会議", "/v/会議", true},         {"/v/clip1", "/v/clip2", false}, {"/v/straße", "/v/STRASSE", false},
        {"/v/a b", "/v/a_b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(fold_letter_case(c.a) == fold_letter_case(c.b), c.one) << c.a << " / " << c.b;
}

}  // namespace
