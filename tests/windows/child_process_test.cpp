// The child process layer against the real Windows API: the command line that
// run_program builds is split back by the system and by the C runtime, the
// engine's window stays hidden, and failures carry the system's own words.

#include <windows.h>

// Needs windows.h before it.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/child_process.h"
#include "engine/windows_command_line.h"
#include "engine/windows_text.h"
#include "helpers/run_failure.h"
#include "windows/windows_test_support.h"

namespace {

using namespace test_support;

// Arguments where a quoting rule that is almost right goes wrong.
const std::vector<std::string> hard_arguments = {
    "",
    " ",
    "\t",
    "plain",
    "two words",
    "tab\there",
    "  leading and trailing  ",
    "new\nline",
    "\"",
    "\"\"",
    "say \"hi\"",
    "\\",
    "\\\\",
    "a\\\"b",
    "a\\\\\"b",
    "a\\\\\\\\\"b",
    "\\\"\\\\\"\\\\\\\"",
    "trailing\\",
    "dir name\\",
    "dir name\\\\",
    "C:\\Program Files\\x\\",
    "\\\\srv\\share\\",
    "\\\\srv\\my share\\",
    "vidéo été.mp4",
    "動画 ファイル.mp4",
    "🎬",
    "🎬\"🎞\\",
    "%PATH%",
    "&|<>^",
    "part_%03d.mkv",
    "100%%",
};

std::vector<std::string> split_by_the_system(const std::string& command_line) {
    int count = 0;
    const std::unique_ptr<wchar_t*, decltype(&LocalFree)> split(
        CommandLineToArgvW(to_wide(command_line).c_str(), &count), LocalFree);
    if (!split) throw std::runtime_error("CommandLineToArgvW failed: " + last_error_message());
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(from_wide(split.get()[i]));
    return arguments;
}

TEST(WindowsCommandLine, TheSystemSplitsEveryQuotedArgumentBackUnchanged) {
    for (const auto& argument : hard_arguments) {
        const auto line = join_windows_command_line({"ffmpeg.exe", argument});
        SCOPED_TRACE(line);
        EXPECT_EQ(split_by_the_system(line), (std::vector<std::string>{"ffmpeg.exe", argument}));
    }
}

// The engine is copied into a directory whose name needs the program-name rule:
// were it split, every argument after it would move along by one.
TEST(ChildProcess, TheEngineReceivesEveryArgumentUnchanged) {
    TempDirectory dir;
    const auto engine_dir = dir / "Program Files (x86) été";
    fs::create_directory(engine_dir);
    fs::copy_file(stand_in_engine(), engine_dir / "ffmpeg.exe");
    ScopedEnvironment record("STAND_IN_RECORD", utf8_text(dir / "record"));

    std::vector<std::string> argv = {utf8_text(engine_dir / "ffmpeg.exe")};
    argv.insert(argv.end(), hard_arguments.begin(), hard_arguments.end());
    ASSERT_NO_THROW(run_program(argv));

    const auto arrival = read_arrival(dir / "record");
    ASSERT_TRUE(arrival) << "the engine recorded nothing";
    SCOPED_TRACE("command line: " + arrival->command_line);
    EXPECT_EQ(arrival->runtime_argv, argv);
    EXPECT_EQ(arrival->system_argv, argv);
}

TEST(ChildProcess, TheEnginesWindowIsCreatedHidden) {
    TempDirectory dir;
    ScopedEnvironment record("STAND_IN_RECORD", utf8_text(dir / "record"));
    run_program({utf8_text(stand_in_engine()), "-version"});

    const auto arrival = read_arrival(dir / "record");
    ASSERT_TRUE(arrival) << "the engine recorded nothing";
    EXPECT_TRUE(arrival->startup_flags & STARTF_USESHOWWINDOW) << "flags " << arrival->startup_flags;
    EXPECT_EQ(arrival->show_window, static_cast<unsigned>(SW_HIDE));
}

// A relative record directory lands in the engine's working directory, and only
// if the variable reached it.
TEST(ChildProcess, InheritsWorkingDirectoryAndEnvironment) {
    TempDirectory dir;
    const auto work = dir / "vidéos 動画";
    fs::create_directory(work);
    {
        ScopedWorkingDirectory cwd(work);
        ScopedEnvironment record("STAND_IN_RECORD", "record");
        ASSERT_NO_THROW(run_program({utf8_text(stand_in_engine()), "hello"}));
    }
    const auto arrival = read_arrival(work / "record");
    ASSERT_TRUE(arrival) << "nothing was recorded in the working directory";
    EXPECT_EQ(arrival->runtime_argv.back(), "hello");
}

// 259 is STILL_ACTIVE, which GetExitCodeProcess also reports for a child that
// is still running; 3221225477 is how an unhandled access violation ends.
TEST(ChildProcess, TheEnginesExitStatusIsPassedOn) {
    const std::string engine = utf8_text(stand_in_engine());
    const std::vector<std::string> argv = {engine, "-i", "my video.mp4"};
    const std::string command = "Command " + describe_command(argv);
    for (const std::string status : {"1", "3", "255", "259", "3221225477"}) {
        SCOPED_TRACE(status);
        ScopedEnvironment exit_status("STAND_IN_EXIT", status);
        EXPECT_EQ(error_from(argv), command + " returned exit status " + status + ".");
    }
}

// Wine's crash debugger, when it is left on, turns some of these into status 0.
TEST(ChildProcess, AnEngineThatCrashesHasFailed) {
    ScopedEnvironment crash("STAND_IN_CRASH", "1");
    const std::vector<std::string> argv = {utf8_text(stand_in_engine()), "out.mp4"};
    EXPECT_EQ(error_from(argv), "Command " + describe_command(argv) + " returned exit status 3221225477.");
}

TEST(ChildProcess, ProgramThatCannotStartGivesTheSystemMessage) {
    TempDirectory dir;
    write_file(dir / "ffmpeg.exe", "not a program");
    const struct {
        fs::path program;
        DWORD error;
    } cases[] = {
        {dir / "missing" / "ffmpeg.exe", ERROR_PATH_NOT_FOUND},
        {dir / "absent.exe", ERROR_FILE_NOT_FOUND},
        {dir / "ffmpeg.exe", ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases) {
        const auto program = utf8_text(c.program);
        SCOPED_TRACE(program);
        const auto message = system_message(c.error);
        EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(error_from({program, "-version"}), "Could not start " + program + ": " + message);
    }
}

// A byte string that is not UTF-8 would otherwise reach the engine as U+FFFD,
// which names some other file.
TEST(ChildProcess, RefusesWhatItCannotPassOn) {
    TempDirectory dir;
    ScopedEnvironment record("STAND_IN_RECORD", utf8_text(dir / "record"));
    for (const auto& argv :
         {std::vector<std::string>{}, std::vector<std::string>{utf8_text(stand_in_engine()), "caf\xE9.mp4"}}) {
        SCOPED_TRACE(describe_command(argv));
        EXPECT_THROW(run_program(argv), std::runtime_error);
    }
    EXPECT_FALSE(fs::exists(dir / "record")) << "the engine was started";
}

}  // namespace
