#include "engine/parts/output_names.h"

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
            {R"(C:\v\clip.mp4)", "", R"(C:\v\clip.mp4)", R"(C:\v\clip)", R"(C:\v\clip_part%03d.mp4)"},
        },
        PathRules::posix);
}

TEST(OutputNames, FollowsWindowsRules) {
    expect_table(
        {
            {R"(C:\v\clip.mp4)", R"(C:\v)", "clip.mp4", "clip", R"(C:\v\clip_part%03d.mp4)"},
            {R"(C:\v\\clip.mp4)", R"(C:\v)", "clip.mp4", "clip", R"(C:\v\clip_part%03d.mp4)"},
            {"C:/v/clip.mp4", "C:/v", "clip.mp4", "clip", R"(C:/v\clip_part%03d.mp4)"},
            {R"(C:\clip.mp4)", R"(C:\)", "clip.mp4", "clip", R"(C:\clip_part%03d.mp4)"},
            {R"(C:\\clip.mp4)", R"(C:\)", "clip.mp4", "clip", R"(C:\clip_part%03d.mp4)"},
            {"C:clip.mp4", "C:", "clip.mp4", "clip", "C:clip_part%03d.mp4"},
            {R"(\clip.mp4)", R"(\)", "clip.mp4", "clip", R"(\clip_part%03d.mp4)"},
            {R"(\\srv\share\clip.mp4)", R"(\\srv\share\)", "clip.mp4", "clip", R"(\\srv\share\clip_part%03d.mp4)"},
            {"//srv/share/v/clip.mp4", "//srv/share/v", "clip.mp4", "clip", R"(//srv/share/v\clip_part%03d.mp4)"},
            {"clip.mp4", "", "clip.mp4", "clip", "clip_part%03d.mp4"},
            {R"(v\a.b.mp4)", "v", "a.b.mp4", "a.b", R"(v\a.b_part%03d.mp4)"},
            {R"(C:\v\.hidden)", R"(C:\v)", ".hidden", ".hidden", R"(C:\v\.hidden_part%03d.mp4)"},
            {R"(C:\v.d\clip)", R"(C:\v.d)", "clip", "clip", R"(C:\v.d\clip_part%03d.mp4)"},
            {R"(D:\50% off\x%d.mp4)", R"(D:\50% off)", "x%d.mp4", "x%d", R"(D:\50%% off\x%%d_part%03d.mp4)"},
            // A drive of any letter: "%:" is still joined as a drive, not as "%%:".
            {"%:clip.mp4", "%:", "clip.mp4", "clip", "%%:clip_part%03d.mp4"},
        },
        PathRules::windows);
}

TEST(PartPath, NamesEachPartAsFfmpegNumbersItFromThePattern) {
    const struct {
        std::string source;
        PathRules rules;
        unsigned number;
        std::string part;
    } cases[] = {
        {"/v/talk.mov", PathRules::posix, 0, "/v/talk_part000.mp4"},
        {"/v/talk.mov", PathRules::posix, 12, "/v/talk_part012.mp4"},
        {"/v/talk.mov", PathRules::posix, 1234, "/v/talk_part1234.mp4"},
        {"50% off.mp4", PathRules::posix, 1, "50% off_part001.mp4"},  // the "%" as it is, not doubled
        {"/a.b.mkv", PathRules::posix, 0, "/a.b_part000.mp4"},
        {R"(C:	alk.mov)", PathRules::windows, 3, R"(C:	alk_part003.mp4)"},
        {"C:talk.mov", PathRules::windows, 0, "C:talk_part000.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source + " " + std::to_string(c.number));
        EXPECT_EQ(part_path(output_names(c.source, c.rules), c.number, c.rules), c.part);
    }
}

}  // namespace
