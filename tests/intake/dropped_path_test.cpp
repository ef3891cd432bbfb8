#include "app/dropped_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LexicalCase {
    std::string input;
    std::string expected;
};

const std::vector<LexicalCase> posix_cases = {
    {"", "."},
    {".", "."},
    {"./", "."},
    {"a/..", "."},
    {"x/../../", ".."},
    {"/", "/"},
    {"/..", "/"},
    {"/../a", "/a"},
    {"../a", "../a"},
    {"../../a/../b", "../../b"},
    {"a/../../b", "../b"},
    {"a/b/", "a/b"},
    {"a/./b/./", "a/b"},
    {"/videos/./x/../clip.mp4", "/videos/clip.mp4"},
    {"//", "//"},
    {"//a//b", "//a/b"},
    {"//../a", "//a"},
    {"///a", "/a"},
    {"////a/", "/a"},
    {"a/.../b", "a/.../b"},
    {".hidden/..a", ".hidden/..a"},
    {"videos/Clip.MP4", "videos/Clip.MP4"},
    {"/v/a b.mp4", "/v/a b.mp4"},
    {R"(C:\v\..\x.mp4)", R"(C:\v\..\x.mp4)"},
};

const std::vector<LexicalCase> windows_cases = {
    {"C:/Videos//x/../clip.mp4", R"(C:\Videos\clip.mp4)"},
    {"", "."},
    {R"(.\)", "."},
    {R"(a\..\..)", ".."},
    {R"(..\..\a)", R"(..\..\a)"},
    {R"(a/b\\c/./)", R"(a\b\c)"},
    {R"(\)", R"(\)"},
    {R"(\..\a)", R"(\a)"},
    {"C:", "C:"},
    {R"(C:\)", R"(C:\)"},
    {"C:/", R"(C:\)"},
    {R"(C:\..)", R"(C:\)"},
    {R"(C:\\a)", R"(C:\a)"},
    {"C:..", "C:.."},
    {R"(C:a\..\..\b)", R"(C:..\b)"},
    {R"(c:\Videos\Clip.MP4\)", R"(c:\Videos\Clip.MP4)"},
    {R"(\\server\share)", R"(\\server\share)"},
    {R"(\\server\share\)", R"(\\server\share\)"},
    {R"(\\server\share\..\x.mp4)", R"(\\server\share\x.mp4)"},
    {"//server/share/v//../x.mp4", R"(\\server\share\x.mp4)"},
    {"//?/UNC/server/share/../x.mp4", R"(\\?\UNC\server\share\x.mp4)"},
    {R"(\\?\C:\a\..\b/c)", R"(\\?\C:\a\..\b/c)"},
    {R"(\\.\pipe\x\..)", R"(\\.\pipe\x\..)"},
    {R"(C:\v\a b.mp4)", R"(C:\v\a b.mp4)"},
    // Relative paths whose first name would read as a drive once folded.
    {R"(x\..\C:\y)", R"(.\C:\y)"},
    {"./a:./b", R"(.\a:.\b)"},
    {R"(.\a:b\..)", "."},
};

void expect_table(const std::vector<LexicalCase>& cases, PathRules rules) {
    for (const auto& c : cases) {
        SCOPED_TRACE("input: \"" + c.input + "\"");
        EXPECT_EQ(normalize_path_lexically(c.input, rules), c.expected);
    }
}

TEST(NormalizePathLexically, FollowsPosixRules) {
    expect_table(posix_cases, PathRules::posix);
}

TEST(NormalizePathLexically, FollowsWindowsRules) {
    expect_table(windows_cases, PathRules::windows);
}

TEST(NormalizePathLexically, LeavesItsOwnOutputUnchanged) {
    const struct {
        const std::vector<LexicalCase>& cases;
        PathRules rules;
    } tables[] = {{posix_cases, PathRules::posix}, {windows_cases, PathRules::windows}};
    for (const auto& table : tables) {
        for (const auto& c : table.cases) {
            const auto once = normalize_path_lexically(c.input, table.rules);
            SCOPED_TRACE("once: \"" + once + "\"");
            EXPECT_EQ(normalize_path_lexically(once, table.rules), once);
        }
    }
}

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
