#include "app/dropped_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct DroppedCase {
    std::string dropped;
    PathRules rules;
    std::string expected;
};

// White space at the ends of a POSIX name is part of it: trimming it would name
// another file. Around a pair of braces it is only the wrapping, and goes with
// them. Windows removes blanks at the end of a name itself, so there every
// element is trimmed.
TEST(NormalizeDroppedPath, TrimsUnwrapsAndNormalises) {
    const std::vector<DroppedCase> cases = {
        {"/v/clip.mp4 ", PathRules::posix, "/v/clip.mp4 "},
        {"/v/ clip.mp4", PathRules::posix, "/v/ clip.mp4"},
        {"/v/clip.mp4\t\n", PathRules::posix, "/v/clip.mp4\t\n"},
        {"  /v/a b.mp4\n", PathRules::posix, "  /v/a b.mp4\n"},
        {"\t/v//a.mp4 ", PathRules::posix, "\t/v/a.mp4 "},
        {"{/v/a b.mp4}", PathRules::posix, "/v/a b.mp4"},
        {" \t{/v/a b.mp4}\r\n", PathRules::posix, "/v/a b.mp4"},
        {"{/v/x/../a.mp4}", PathRules::posix, "/v/a.mp4"},
        {"{/v/a.mp4", PathRules::posix, "{/v/a.mp4"},
        {"/v/a.mp4}", PathRules::posix, "/v/a.mp4}"},
        {" {/v/a.mp4", PathRules::posix, " {/v/a.mp4"},
        {"{{/v/a.mp4}}", PathRules::posix, "{/v/a.mp4}"},
        {"{ a.mp4 }", PathRules::posix, " a.mp4 "},
        {"{", PathRules::posix, "{"},
        {"", PathRules::posix, "."},
        {"   ", PathRules::posix, "   "},
        {"{}", PathRules::posix, "."},
        {" {} ", PathRules::posix, "."},
        {"{C:/Videos/a b.mp4}", PathRules::windows, R"(C:\Videos\a b.mp4)"},
        {" C:\\Videos\\..\\a.mp4\r\n", PathRules::windows, R"(C:\a.mp4)"},
        {"C:\\Videos\\clip.mp4 ", PathRules::windows, R"(C:\Videos\clip.mp4)"},
        {"   ", PathRules::windows, "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("dropped: \"" + c.dropped + "\"");
        EXPECT_EQ(normalize_dropped_path(c.dropped, c.rules), c.expected);
    }
}

}  // namespace
