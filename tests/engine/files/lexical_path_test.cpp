/*
 * Tests path handling that works on the text alone, under POSIX and Windows rules passed in as a
 * value, so both sets run on either system. The tests build on one another: the root of a path
 * decides where it may be split, splitting and joining must undo each other, and normalising must
 * respect the same root. Expected values are spelled out in tables, and the normalising tables are
 * used a second time to show that a normalised path no longer changes.
 */
#include "engine/files/lexical_path.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// The cases of one test under one system's rules.
template <typename Case>
struct RuleTable {
    // Handed to the check along with each case, since the same text can mean different things:
    // C:/a has a drive on Windows and is a plain relative path on POSIX.
    PathRules rules;
    std::vector<Case> cases;
};

// Runs check on every case of every table, each traced by its path.
template <typename Case, std::size_t count, typename Check>
void for_each_case(const RuleTable<Case> (&tables)[count], Check check) {
    // The tables come in as a reference to an array, so their count is deduced from the call. Any
    // Case type will do if it has a string member named path, which the trace needs.
    for (const auto& table : tables) {
        for (const auto& c : table.cases) {
            SCOPED_TRACE("path: \"" + c.path + "\"");
            check(c, table.rules);
        }
    }
}

// The prefix is expected exactly as written in the path, with its own kind of slashes: C:/x gives
// "C:/", not "C:\".
struct RootCase {
    std::string path;
    std::string prefix;
    // Tells whether the path starts at a root directory, and not just whether it has a prefix.
    // "C:x" has the prefix "C:" but depends on that drive's current directory, so it is not
    // rooted.
    bool rooted;
};

TEST(PathRoot, IsTheStartThatNoSplitCutsInto) {
    // On POSIX exactly two leading slashes are a root of their own, while three or more count as
    // one: "//a" gives "//" and "///a" gives "/". On Windows a share belongs to the root, and it
    // is rooted only once a separator follows it.
    const RuleTable<RootCase> tables[] = {
        {PathRules::posix,
         {
             {"", "", false},
             {"a/b", "", false},
             {"/", "/", true},
             {"/a", "/", true},
             {"//a", "//", true},
             {"///a", "/", true},
             {"////", "/", true},
             {R"(C:\a)", "", false},
             {"C:/a", "", false},
         }},
        {PathRules::windows,
         {
             {"", "", false},
             {R"(a\b)", "", false},
             {"C:", "C:", false},
             {"C:x", "C:", false},
             {R"(C:\x)", R"(C:\)", true},
             {"C:/x", "C:/", true},
             {"a:b", "a:", false},
             {R"(\x)", R"(\)", true},
             {"/x", "/", true},
             {R"(\\srv)", R"(\\srv)", false},
             {R"(\\srv\share)", R"(\\srv\share)", false},
             {R"(\\srv\share\x)", R"(\\srv\share\)", true},
             {"//srv/share/x", "//srv/share/", true},
             {R"(\\?\UNC\srv\share\x)", R"(\\?\UNC\srv\share\)", true},
             {R"(\\?\unc\srv\share\x)", R"(\\?\unc\srv\share\)", true},
             {R"(\\?\C:\x)", R"(\\?\C:\)", true},
             {R"(\\.\pipe\x)", R"(\\.\pipe\)", true},
         }},
    };
    for_each_case(tables, [](const RootCase& c, PathRules rules) {
        const auto root = path_root(c.path, rules);
        EXPECT_EQ(root.prefix, c.prefix);
        EXPECT_EQ(root.rooted, c.rooted);
    });
}

// The directory is expected without the separators before the name, unless they belong to the
// root.
struct SplitCase {
    std::string path;
    std::string directory;
    std::string file_name;
};

TEST(SplitPath, CutsAtTheLastSeparatorAndARootKeepsItsOwn) {
    // A run of separators goes as a whole, so /v/w//clip.mp4 leaves /v/w. A path that is all root,
    // such as \\srv\share, has an empty file name, because "share" is not an entry within a
    // directory. C:clip.mp4 is cut after the colon though it has no separator.
    const RuleTable<SplitCase> tables[] = {
        {PathRules::posix,
         {
             {"/v/clip.mp4", "/v", "clip.mp4"},
             {"/v/w//clip.mp4", "/v/w", "clip.mp4"},
             {"clip.mp4", "", "clip.mp4"},
             {"v/clip.mkv", "v", "clip.mkv"},
             {"/clip.mp4", "/", "clip.mp4"},
             {"//clip.mp4", "//", "clip.mp4"},
             {"///clip.mp4", "/", "clip.mp4"},
             {"/v/w/", "/v/w", ""},
             {"/", "/", ""},
             {"", "", ""},
             {R"(C:\v\clip.mp4)", "", R"(C:\v\clip.mp4)"},
         }},
        {PathRules::windows,
         {
             {R"(C:\v\clip.mp4)", R"(C:\v)", "clip.mp4"},
             {"C:/v/clip.mp4", "C:/v", "clip.mp4"},
             {R"(C:\clip.mp4)", R"(C:\)", "clip.mp4"},
             {"C:clip.mp4", "C:", "clip.mp4"},
             {R"(\clip.mp4)", R"(\)", "clip.mp4"},
             {R"(\\srv\share\clip.mp4)", R"(\\srv\share\)", "clip.mp4"},
             {R"(\\srv\share)", R"(\\srv\share)", ""},
             {R"(\\?\UNC\srv\share\clip.mp4)", R"(\\?\UNC\srv\share\)", "clip.mp4"},
             {R"(\\?\C:\v\clip.mp4)", R"(\\?\C:\v)", "clip.mp4"},
             {R"(v\a.b.mp4)", "v", "a.b.mp4"},
         }},
    };
    for_each_case(tables, [](const SplitCase& c, PathRules rules) {
        const auto split = split_path(c.path, rules);
        EXPECT_EQ(split.directory, c.directory);
        EXPECT_EQ(split.file_name, c.file_name);
        // The two single-part functions must agree with split_path on each case.
        EXPECT_EQ(parent_directory(c.path, rules), c.directory);
        EXPECT_EQ(file_name(c.path, rules), c.file_name);
        // Joined again, the parts name the same path.
        if (!c.file_name.empty()) {
            // Both sides are normalised because joining may write another separator than the
            // source had: C:/v/clip.mp4 splits into C:/v and clip.mp4, joins as C:/v\clip.mp4, and
            // both forms normalise to C:\v\clip.mp4.
            EXPECT_EQ(normalize_path_lexically(join_path(split.directory, split.file_name, rules), rules),
                      normalize_path_lexically(c.path, rules));
        }
    });
}

TEST(Stem, DropsOnlyTheLastExtension) {
    // A dot starts an extension only if something other than dots comes before it. So ".hidden"
    // and "..x" stay whole, where std::filesystem would leave "." of the latter, while "a..b"
    // loses ".b" and keeps its first dot.
    const struct {
        std::string file_name;
        std::string stem;
    } cases[] = {
        {"talk.final.mov", "talk.final"},
        {".hidden", ".hidden"},
        {"clip", "clip"},
        {"clip.", "clip"},
        {"..x", "..x"},
        {"a..b", "a."},
        {"..", ".."},
        {"...", "..."},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("file name: \"" + c.file_name + "\"");
        EXPECT_EQ(stem(c.file_name), c.stem);
    }
}

TEST(JoinPath, AddsASeparatorOnlyWhereOneIsMissing) {
    // "C:" on Windows gets no separator, as C:\f.mp4 would name a file in the root and not in the
    // drive's current directory. A bare share does get one, or its name would run into the file's.
    // On POSIX a trailing backslash is part of the name, so "/" is still added.
    const struct {
        std::string directory;
        std::string file;
        PathRules rules;
        std::string expected;
    } cases[] = {
        {"", "f.mp4", PathRules::posix, "f.mp4"},
        {"", "f.mp4", PathRules::windows, "f.mp4"},
        {"/v", "f.mp4", PathRules::posix, "/v/f.mp4"},
        {"/", "f.mp4", PathRules::posix, "/f.mp4"},
        {R"(v\)", "f.mp4", PathRules::posix, R"(v\/f.mp4)"},
        {"C:", "f.mp4", PathRules::posix, "C:/f.mp4"},
        {"v", "f.mp4", PathRules::windows, R"(v\f.mp4)"},
        {"C:", "f.mp4", PathRules::windows, "C:f.mp4"},
        {R"(C:\)", "f.mp4", PathRules::windows, R"(C:\f.mp4)"},
        {"C:/v/", "f.mp4", PathRules::windows, "C:/v/f.mp4"},
        {R"(\\srv\share)", "f.mp4", PathRules::windows, R"(\\srv\share\f.mp4)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("directory: \"" + c.directory + "\"");
        EXPECT_EQ(join_path(c.directory, c.file, c.rules), c.expected);
    }
}

struct LexicalCase {
    std::string input;
    std::string expected;
};

// A ".." removes the name before it, is dropped at a root, and is kept when a relative path has no
// name left to remove. In a/../../b the first ".." removes a and the second stays, giving ../b. A
// path that comes to nothing is written as ".", never as an empty string.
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

// Shared by the POSIX and Windows tests, which differ only in their table and rules.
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
    // Refers to the tables above instead of copying them, so a case added there is also checked
    // here.
    const struct {
        const std::vector<LexicalCase>& cases;
        PathRules rules;
    } tables[] = {{posix_cases, PathRules::posix}, {windows_cases, PathRules::windows}};
    for (const auto& table : tables) {
        for (const auto& c : table.cases) {
            const auto once = normalize_path_lexically(c.input, table.rules);
            SCOPED_TRACE("once: \"" + once + "\"");
            // This matters most for results such as .\C:\y: if a second pass dropped the leading
            // ".\", the relative path would turn into one on drive C.
            EXPECT_EQ(normalize_path_lexically(once, table.rules), once);
        }
    }
}

}  // namespace
