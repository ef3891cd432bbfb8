#include "engine/output_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NamesCase {
    std::string file_path;
    std::string directory;
    std::string filename;
    std::string name;
    std::string output_pattern;
};

void expect_table(const std::vector<NamesCase>& cases, PathRules rules) {
    for (const auto& c : cases) {
        SCOPED_TRACE("file_path: \"" + c.file_path + "\"");
        const auto names = output_names(c.file_path, rules);
        EXPECT_EQ(names.directory, c.directory);
        EXPECT_EQ(names.filename, c.filename);
        EXPECT_EQ(names.name, c.name);
        EXPECT_EQ(names.output_pattern, c.output_pattern);
    }
}

TEST(OutputNames, FollowsPosixRules) {
    expect_table(
        {
            {"/v/clip.mp4", "/v", "clip.mp4", "clip", "/v/clip_part%03d.mp4"},
            {"/v/w//clip.mp4", "/v/w", "clip.mp4", "clip", "/v/w/clip_part%03d.mp4"},
            {"/clip.mp4", "/", "clip.mp4", "clip", "/clip_part%03d.mp4"},
            {"//clip.mp4", "//", "clip.mp4", "clip", "//clip_part%03d.mp4"},
            {"clip.mp4", "", "clip.mp4", "clip", "clip_part%03d.mp4"},
            {"v/clip.mkv", "v", "clip.mkv", "clip", "v/clip_part%03d.mp4"},
            {"a.b.mp4", "", "a.b.mp4", "a.b", "a.b_part%03d.mp4"},
            {"/v/talk.final.mov", "/v", "talk.final.mov", "talk.final", "/v/talk.final_part%03d.mp4"},
            {"/v/.hidden", "/v", ".hidden", ".hidden", "/v/.hidden_part%03d.mp4"},
            {"/v/clip", "/v", "clip", "clip", "/v/clip_part%03d.mp4"},
            {"/v/clip.", "/v", "clip.", "clip", "/v/clip_part%03d.mp4"},
            {"/v/..x", "/v", "..x", "..x", "/v/..x_part%03d.mp4"},
            {"/v/a..b", "/v", "a..b", "a.", "/v/a._part%03d.mp4"},
            {"/v.d/clip", "/v.d", "clip", "clip", "/v.d/clip_part%03d.mp4"},
            {"/v/50% off/x%d.mp4", "/v/50% off", "x%d.mp4", "x%d", "/v/50%% off/x%%d_part%03d.mp4"},
            {"C:/clip.mp4", "C:", "clip.mp4", "clip", "C:/clip_part%03d.mp4"},
            {"C:\\v\\clip.mp4", "", "C:\\v\\clip.mp4", "C:\\v\\clip", "C:\\v\\clip_part%03d.mp4"},
        },
        PathRules::posix);
}

TEST(OutputNames, FollowsWindowsRules) {
    expect_table(
        {
            {"C:\\v\\clip.mp4", "C:\\v", "clip.mp4", "clip", "C:\\v\\clip_part%03d.mp4"},
            {"C:\\v\\\\clip.mp4", "C:\\v", "clip.mp4", "clip", "C:\\v\\clip_part%03d.mp4"},
            {"C:/v/clip.mp4", "C:/v", "clip.mp4", "clip", "C:/v\\clip_part%03d.mp4"},
            {"C:\\clip.mp4", "C:\\", "clip.mp4", "clip", "C:\\clip_part%03d.mp4"},
            {"C:\\\\clip.mp4", "C:\\", "clip.mp4", "clip", "C:\\clip_part%03d.mp4"},
            {"C:clip.mp4", "C:", "clip.mp4", "clip", "C:clip_part%03d.mp4"},
            {"\\clip.mp4", "\\", "clip.mp4", "clip", "\\clip_part%03d.mp4"},
            {"\\\\srv\\share\\clip.mp4", "\\\\srv\\share\\", "clip.mp4", "clip", "\\\\srv\\share\\clip_part%03d.mp4"},
            {"//srv/share/v/clip.mp4", "//srv/share/v", "clip.mp4", "clip", "//srv/share/v\\clip_part%03d.mp4"},
            {"clip.mp4", "", "clip.mp4", "clip", "clip_part%03d.mp4"},
            {"v\\a.b.mp4", "v", "a.b.mp4", "a.b", "v\\a.b_part%03d.mp4"},
            {"C:\\v\\.hidden", "C:\\v", ".hidden", ".hidden", "C:\\v\\.hidden_part%03d.mp4"},
            {"C:\\v.d\\clip", "C:\\v.d", "clip", "clip", "C:\\v.d\\clip_part%03d.mp4"},
            {"D:\\50% off\\x%d.mp4", "D:\\50% off", "x%d.mp4", "x%d", "D:\\50%% off\\x%%d_part%03d.mp4"},
        },
        PathRules::windows);
}

TEST(JoinPath, AddsASeparatorOnlyWhereOneIsMissing) {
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
        {"v\\", "f.mp4", PathRules::posix, "v\\/f.mp4"},
        {"C:", "f.mp4", PathRules::posix, "C:/f.mp4"},
        {"v", "f.mp4", PathRules::windows, "v\\f.mp4"},
        {"C:", "f.mp4", PathRules::windows, "C:f.mp4"},
        {"C:\\", "f.mp4", PathRules::windows, "C:\\f.mp4"},
        {"C:/v/", "f.mp4", PathRules::windows, "C:/v/f.mp4"},
        {"\\\\srv\\share", "f.mp4", PathRules::windows, "\\\\srv\\share\\f.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("directory: \"" + c.directory + "\"");
        EXPECT_EQ(join_path(c.directory, c.file, c.rules), c.expected);
    }
}

}  // namespace
