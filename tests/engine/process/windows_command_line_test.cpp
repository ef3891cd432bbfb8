/*
 * Checks how an argument list becomes one Windows command line, and that the C runtime's rules
 * split that line back into the same list. Fixed tables pin the quoting of single arguments and of
 * whole lines. The round trip then joins each list and parses the result with
 * parse_like_c_runtime(), which has a test of its own against hand-written lines, since the round
 * trip proves little if that parser is wrong.
 */
#include "engine/process/windows_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/c_runtime_parser.h"

namespace {

using test_support::parse_like_c_runtime;

struct QuotingCase {
    std::string argument;
    std::string quoted;
};

// An argument is quoted if it is empty or holds white space or a double quote. Inside quotes,
// backslashes are doubled only before a double quote or at the end: a\"b has one, which becomes
// two, and a third escapes the quote. Unquoted, a trailing backslash stays single. Characters
// special to cmd.exe, such as % and &, call for no quotes.
const QuotingCase quoting_cases[] = {QuotingCase{"", R"("")"},
                                     QuotingCase{"plain", "plain"},
                                     QuotingCase{"-i", "-i"},
                                     QuotingCase{"two words", R"("two words")"},
                                     QuotingCase{"tab\there", "\"tab\there\""},
                                     QuotingCase{"line\nbreak", "\"line\nbreak\""},
                                     QuotingCase{"vertical\vtab", "\"vertical\vtab\""},
                                     QuotingCase{R"(say "hi")", R"("say \"hi\"")"},
                                     QuotingCase{R"(")", R"("\"")"},
                                     QuotingCase{R"(a\"b)", R"("a\\\"b")"},
                                     QuotingCase{R"(a\\"b)", R"("a\\\\\"b")"},
                                     QuotingCase{R"(dir name\)", R"("dir name\\")"},
                                     QuotingCase{R"(dir name\\)", R"("dir name\\\\")"},
                                     QuotingCase{R"(C:\a\b)", R"(C:\a\b)"},
                                     QuotingCase{R"(C:\a b\c)", R"("C:\a b\c")"},
                                     QuotingCase{R"(trailing\)", R"(trailing\)"},
                                     QuotingCase{R"(C:\Program Files\x\)", R"("C:\Program Files\x\\")"},
                                     QuotingCase{R"(\\srv\share\)", R"(\\srv\share\)"},
                                     QuotingCase{R"(\\srv\my share\)", R"("\\srv\my share\\")"},
                                     QuotingCase{"%PATH%", "%PATH%"},
                                     QuotingCase{"part_%03d.mkv", "part_%03d.mkv"},
                                     QuotingCase{"&|<>^", "&|<>^"},
                                     QuotingCase{"vidéo été.mp4", "\"vidéo été.mp4\""},
                                     QuotingCase{"動画.mp4", "動画.mp4"},
                                     QuotingCase{"🎬 clip.mp4", "\"🎬 clip.mp4\""}};

TEST(WindowsCommandLine, QuotesOneArgument) {
    for (const auto& c : quoting_cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(quote_windows_argument(c.argument), c.quoted);
    }
}

TEST(WindowsCommandLine, ProgramNameIsAlwaysQuotedAndNeverEscaped) {
    EXPECT_EQ(join_windows_command_line({"ffmpeg.exe"}), R"("ffmpeg.exe")");
    EXPECT_EQ(join_windows_command_line({R"(C:\Program Files\Quenfold\ffmpeg.exe)", "-version"}),
              R"("C:\Program Files\Quenfold\ffmpeg.exe" -version)");
    EXPECT_EQ(join_windows_command_line({R"(\\srv\tools\)", "x"}), R"("\\srv\tools\" x)");
}

// The empty argument has to appear as "", or it would vanish between two spaces and shift those
// after it. An empty list gives an empty line, without a quoted program name.
TEST(WindowsCommandLine, JoinsArgumentsWithSingleSpaces) {
    EXPECT_EQ(join_windows_command_line({"ffmpeg.exe", "-i", "in put.mp4", "", "out.mkv"}),
              R"("ffmpeg.exe" -i "in put.mp4" "" out.mkv)");
    EXPECT_EQ(join_windows_command_line({}), "");
}

TEST(WindowsCommandLine, ReferenceParserFollowsTheRuntimeRules) {
    using Args = std::vector<std::string>;
    // Three backslashes and a quote give one backslash and a literal quote. The parentheses around
    // Args{...} keep its commas from splitting the macro's arguments.
    EXPECT_EQ(parse_like_c_runtime(R"("C:\a b\p.exe" a\\\"b "c d" e\f)"),
              (Args{R"(C:\a b\p.exe)", R"(a\"b)", "c d", R"(e\f)"}));
    // Two backslashes give one and leave the quote to open a quoted part, so the space in "b c"
    // does not end the argument. A doubled quote inside quotes stands for one literal quote.
    EXPECT_EQ(parse_like_c_runtime(R"(p a\\"b c" "x""y" "")"), (Args{"p", R"(a\b c)", R"(x"y)", ""}));
    // Spaces and tabs in a row separate just once. Four backslashes before a quote give two, and
    // the empty quoted part after them adds nothing.
    EXPECT_EQ(parse_like_c_runtime("p  \t a\\\\\\\\\"\" \"\\\\\""), (Args{"p", R"(a\\)", R"(\)"}));
}

// These mix runs of backslashes with quotes, spaces and line ends, where a miscounted backslash
// would move an argument's boundary.
const std::vector<std::string> round_trip_cases[] = {
    std::vector<std::string>{R"(C:\Program Files\Quenfold\ffmpeg.exe)"},
    std::vector<std::string>{"ffmpeg.exe", "-hide_banner", "-i", R"(C:\Videos\in.mp4)"},
    std::vector<std::string>{"p.exe", "", "", "x", ""},
    std::vector<std::string>{"p.exe", R"(")", R"("")", R"(""")", R"(" ")"},
    std::vector<std::string>{"p.exe", R"(\)", R"(\\)", R"(\")", R"(\\")", R"(\\\")"},
    std::vector<std::string>{"p.exe", R"(a\\\\"b)", R"(a\\\ "b)", R"(\"\\"\\\")"},
    std::vector<std::string>{"p.exe", R"(C:\Program Files\x\)", R"(\\srv\share\)", R"(\\srv\my share\)"},
    std::vector<std::string>{"p.exe", "tab\tand space", "new\nline", "v\vtab", " ", "\t"},
    std::vector<std::string>{"p.exe", "%PATH%", "&|<>^", "part_%03d.mkv", "100%%"},
    std::vector<std::string>{"p.exe", "vidéo été.mp4", "動画 ファイル.mp4", "🎬\"🎞\\"},
    std::vector<std::string>{R"(C:\dir with space\p.exe)", R"(-f=" x ")", R"(end\\)"}};

TEST(WindowsCommandLine, RuntimeParsesTheJoinedLineBackUnchanged) {
    for (const auto& argv : round_trip_cases) {
        const auto line = join_windows_command_line(argv);
        SCOPED_TRACE(line);
        EXPECT_EQ(parse_like_c_runtime(line), argv);
    }
}

}  // namespace
