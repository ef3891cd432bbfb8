/*
 * Checks the text that shows an FFmpeg command to the user: a heading that names the folder, then
 * the command line quoted for a POSIX shell or for Windows. Each test builds its arguments with
 * ffmpeg_arguments, passes them to command_text with a folder, a quoting rule and a length limit,
 * and compares the result. A table fixes the exact text under both rules, a second test parses the
 * Windows line back into arguments, and a third uses a small limit to force shortening.
 */
#include "app/command_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ffmpeg/ffmpeg_command.h"
#include "helpers/c_runtime_parser.h"

namespace {

// Under the POSIX rule the key-frame expression needs quotes for its parentheses and asterisk, and
// a quote in a name closes the string, is escaped, and opens it again: it's becomes 'it'\''s.
// Under the Windows rule the expression stays bare, inner double quotes become \", and the program
// path is quoted even when it has no space, as C:\q\ffmpeg.exe shows.
TEST(CommandText, NamesTheFolderOnceAndTheFilesByTheirNamesUnderEitherRule) {
    const struct {
        const char* what;
        CommandQuoting quoting;
        std::vector<std::string> argv;
        std::string folder, text;
    } cases[] = {
        {"POSIX", CommandQuoting::posix_shell,
         ffmpeg_arguments("/usr/bin/ffmpeg", "/home/ann/My videos/talk.mov", "/home/ann/My videos/talk_part%03d.mp4"),
         "/home/ann/My videos",
         "In the folder /home/ann/My videos:\n/usr/bin/ffmpeg -y -i talk.mov -vf scale=-2:720 -c:v libx264 "
         "-preset fast -crf 23 -pix_fmt yuv420p -force_key_frames 'expr:gte(t,n_forced*900)' -max_interleave_delta 0 "
         "-c:a aac -f segment -segment_time 900 -reset_timestamps 1 "
         "talk_part%03d.mp4"},
        {"POSIX, names that need quotes", CommandQuoting::posix_shell,
         ffmpeg_arguments("/opt/my tools/ffmpeg", "/v/it's here.mov", "/v/it's here_part%03d.mp4"), "/v",
         "In the folder /v:\n'/opt/my tools/ffmpeg' -y -i 'it'\\''s here.mov' -vf scale=-2:720 -c:v libx264 "
         "-preset fast -crf 23 -pix_fmt yuv420p -force_key_frames 'expr:gte(t,n_forced*900)' -max_interleave_delta 0 "
         "-c:a aac -f segment -segment_time 900 -reset_timestamps 1 "
         "'it'\\''s here_part%03d.mp4'"},
        {"Windows", CommandQuoting::windows,
         ffmpeg_arguments(R"(C:\Program Files\Quenfold\ffmpeg.exe)", R"(D:\My videos\talk.mov)",
                          "D:\\My videos\\talk_part%03d.mp4"),
         "D:\\My videos",
         "In the folder D:\\My videos:\n\"C:\\Program Files\\Quenfold\\ffmpeg.exe\" -y -i talk.mov -vf scale=-2:720 "
         "-c:v libx264 -preset fast -crf 23 -pix_fmt yuv420p -force_key_frames expr:gte(t,n_forced*900) "
         "-max_interleave_delta 0 -c:a aac -f segment -segment_time 900 -reset_timestamps 1 "
         "talk_part%03d.mp4"},
        {"Windows, names that need quotes", CommandQuoting::windows,
         ffmpeg_arguments(R"(C:\q\ffmpeg.exe)", R"(C:\v\a "b".mov)", R"(C:\v\a "b"_part%03d.mp4)"), R"(C:\v)",
         "In the folder C:\\v:\n\"C:\\q\\ffmpeg.exe\" -y -i \"a \\\"b\\\".mov\" -vf scale=-2:720 -c:v libx264 "
         "-preset fast -crf 23 -pix_fmt yuv420p -force_key_frames expr:gte(t,n_forced*900) -max_interleave_delta 0 "
         "-c:a aac -f segment -segment_time 900 -reset_timestamps 1 "
         "\"a \\\"b\\\"_part%03d.mp4\""},
        {"no folder: the command alone", CommandQuoting::posix_shell,
         ffmpeg_arguments("ffmpeg", "clip.mp4", "clip_part%03d.mp4"), "",
         "ffmpeg -y -i clip.mp4 -vf scale=-2:720 -c:v libx264 -preset fast -crf 23 -pix_fmt yuv420p -force_key_frames "
         "'expr:gte(t,n_forced*900)' -max_interleave_delta 0 -c:a aac "
         "-f segment -segment_time 900 -reset_timestamps 1 clip_part%03d.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A limit of 200 is longer than any argument in the table, so nothing here is shortened
        // and the quoting is tested alone.
        EXPECT_EQ(command_text(c.argv, c.folder, c.quoting, 200), c.text);
    }
}

// What the box shows on Windows can be pasted: the C runtime reads it back as
// the arguments, with the names as they are in the folder.
TEST(CommandText, TheWindowsLineReadsBackAsTheArguments) {
    const auto argv = ffmpeg_arguments(R"(C:\Program Files\Quenfold\ffmpeg.exe)", R"(D:\v\say "hi" there.mkv)",
                                       R"(D:\v\say "hi" there_part%03d.mp4)");
    const auto text = command_text(argv, "D:\\v", CommandQuoting::windows, 200);
    // Drops the heading line, which is not part of the command and would be parsed as arguments.
    const auto line = text.substr(text.find('\n') + 1);
    auto expected = argv;
    // The source follows the program, -y and -i, so it is at index 3; the output pattern comes
    // last. These two lose their folder, and the other arguments must come back unchanged.
    expected[3] = "say \"hi\" there.mkv";
    expected.back() = "say \"hi\" there_part%03d.mp4";
    EXPECT_EQ(test_support::parse_like_c_runtime(line), expected);
}

TEST(CommandText, NamesAreEscapedAndShortened) {
    const std::string long_name = std::string(100, 'a') + "\x1b[2J" + std::string(100, 'z') + ".mp4";
    const auto argv = ffmpeg_arguments("/usr/bin/ffmpeg", "/v/" + long_name, "/v/x\n_part%03d.mp4");
    // With a limit of 20, longer arguments keep 9 characters from each end around the ellipsis.
    // That holds for options too: -max_interleave_delta has 21 characters and is cut, while
    // -force_key_frames has 17 and stays.
    const auto text = command_text(argv, "/v", CommandQuoting::posix_shell, 20);
    EXPECT_EQ(
        text,
        "In the folder /v:\n/usr/bin/ffmpeg -y -i aaaaaaaaa\xE2\x80\xA6zzzzz.mp4 -vf scale=-2:720 -c:v libx264 "
        "-preset fast -crf 23 -pix_fmt yuv420p -force_key_frames 'expr:gte(\xE2\x80\xA6rced*900)' -max_inte\xE2\x80\xA6"
        "ave_delta 0 -c:a aac -f segment -segment_time 900 -reset_timestamps 1 "
        "'x\\n_part%03d.mp4'");
}

}  // namespace
