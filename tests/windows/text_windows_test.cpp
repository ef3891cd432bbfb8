// Text crossing between the program's UTF-8 and Windows' UTF-16: what cannot be
// carried over unchanged is refused, in both directions.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/files/text_windows.h"

namespace {

TEST(FromWide, CarriesEveryCharacterOverUnchanged) {
    const struct {
        std::wstring wide;
        std::string narrow;
    } cases[] = {
        {L"", ""},
        {L"clip.mkv", "clip.mkv"},
        {L"vid\u00e9o \u52d5\u753b", "vid\xc3\xa9o \xe5\x8b\x95\xe7\x94\xbb"},
        {L"\U0001F3AC.mp4", "\xf0\x9f\x8e\xac.mp4"},  // a surrogate pair
        {L"\uFFFD", "\xef\xbf\xbd"},                  // the replacement character itself is a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(from_wide(c.wide), c.narrow) << c.narrow;
        EXPECT_EQ(to_wide(c.narrow), c.wide) << c.narrow;
    }
}

// NTFS allows any 16-bit units in a name; such a name has no UTF-8 form, and
// U+FFFD in its place would name another file.
TEST(FromWide, RefusesNamesThatAreNotUnicode) {
    const std::wstring cases[] = {
        std::wstring(L"clip") + wchar_t(0xD83C) + L".mp4",       // a high half alone
        std::wstring(L"clip") + wchar_t(0xDFAC) + L".mp4",       // a low half alone
        std::wstring(L"x") + wchar_t(0xDFAC) + wchar_t(0xD83C),  // the halves swapped
        std::wstring(L"ends with ") + wchar_t(0xD83C),           // cut off
    };
    for (const auto& name : cases) {
        try {
            const auto converted = from_wide(name);
            ADD_FAILURE() << "became " << converted;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("is not valid Unicode"), std::string::npos) << error.what();
        }
    }
}

}  // namespace
