#include "engine/files/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ShownText, ControlsAreWrittenOutAndEverythingElseStays) {
    const struct {
        const char* what;
        std::string text, shown;
    } cases[] = {
        {"plain, accents and emoji", "caf\xC3\xA9 \xF0\x9F\x8E\xAC.mp4", "caf\xC3\xA9 \xF0\x9F\x8E\xAC.mp4"},
        {"named controls", "a\nb\rc\td", R"(a\nb\rc\td)"},
        {"other C0 bytes and DEL", std::string("\x1b[2J\x07\x01", 6) + std::string(1, '\0') + "\x7f",
         R"(\x1b[2J\x07\x01\x00\x7f)"},
        {"C1 controls", "\xC2\x85\xC2\x9B", "\\u0085\\u009B"},
        {"text turned around", "abc\xE2\x80\xAEgpj.exe \xE2\x81\xA6x\xE2\x81\xA9", R"(abc\u202Egpj.exe \u2066x\u2069)"},
        {"invalid UTF-8", "a\xFF\xC3", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a backslash is left as it is", "C:\\v\\n.mp4", "C:\\v\\n.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(escape_controls(c.text), c.shown);
    }
}

TEST(ShownText, ShorteningKeepsBothEndsInWholeCharacters) {
    const std::string e = "\xC3\xA9";
    EXPECT_EQ(shorten_middle("abcdefghij", 10), "abcdefghij");
    EXPECT_EQ(shorten_middle("abcdefghijk", 10), "abcd\xE2\x80\xA6hijk");
    EXPECT_EQ(shorten_middle(e + e + e + e + e + e, 5), e + e + "\xE2\x80\xA6" + e + e);
    EXPECT_EQ(shorten_middle("abc", 0), "");
    EXPECT_EQ(shown_name(std::string(1000, 'a') + "\n" + std::string(1000, 'z'), 9), "aaaa\xE2\x80\xA6zzzz");
}

}  // namespace
