#include "engine/child_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "helpers/run_failure.h"
#include "helpers/test_support.h"

namespace {

using namespace test_support;

class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const fs::path& path) : old_path_(fs::current_path()) { fs::current_path(path); }
    ~ScopedWorkingDirectory() { fs::current_path(old_path_); }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    fs::path old_path_;
};

std::vector<std::string> read_recorded_arguments(const fs::path& file) {
    const auto content = read_file(file);
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end; (end = content.find('\0', start)) != std::string::npos; start = end + 1)
        arguments.push_back(content.substr(start, end - start));
    EXPECT_EQ(start, content.size()) << "the last argument is not terminated";
    return arguments;
}

TEST(ChildProcess, PassesEveryArgumentUnchanged) {
    TempDirectory dir;
    const fs::path record = dir.path() / "args.bin";
    ScopedEnvironment args("FAKE_ENGINE_ARGS", record.string());

    const std::vector<std::string> arguments = {"plain",
                                                "with space",
                                                "  leading and trailing  ",
                                                "double\"quote",
                                                "single'quote",
                                                R"(C:\Program Files\x\)",
                                                R"(\\srv\share\)",
                                                "\\\"",
                                                "part_%03d.mkv",
                                                "100%",
                                                "%PATH%",
                                                "",
                                                "$HOME",
                                                "*",
                                                "a;b|c&d",
                                                "vidéo été",
                                                "動画",
                                                "🎬",
                                                "line\nbreak",
                                                "tab\there"};
    std::vector<std::string> argv = {FAKE_ENGINE_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    ASSERT_NO_THROW(run_program(argv));
    EXPECT_EQ(read_recorded_arguments(record), arguments);
}

TEST(ChildProcess, WaitsForTheChildToEnd) {
    TempDirectory dir;
    ScopedEnvironment slow("FAKE_ENGINE_SLEEP_MS", "200");
    ScopedEnvironment touch("FAKE_ENGINE_TOUCH", "1");
    const fs::path part = dir.path() / "part_000.mkv";

    run_program({FAKE_ENGINE_PATH, (dir.path() / "part_%03d.mkv").string()});
    EXPECT_TRUE(fs::exists(part));
}

TEST(ChildProcess, InheritsWorkingDirectoryAndEnvironment) {
    TempDirectory dir;
    ScopedWorkingDirectory cwd(dir.path());
    // A relative name: the record lands in the child's working directory, and
    // only if the variable reached it.
    ScopedEnvironment args("FAKE_ENGINE_ARGS", "relative-args.bin");

    run_program({FAKE_ENGINE_PATH, "hello"});
    EXPECT_EQ(read_recorded_arguments(dir.path() / "relative-args.bin"), std::vector<std::string>{"hello"});
}

TEST(ChildProcess, NonZeroExitStatusNamesCommandAndStatus) {
    for (const int status : {1, 3, 255}) {
        SCOPED_TRACE(status);
        ScopedEnvironment exit_status("FAKE_ENGINE_EXIT", std::to_string(status));
        const std::vector<std::string> argv = {FAKE_ENGINE_PATH, "-i", "my video.mp4"};
        EXPECT_EQ(error_from(argv), "Command " + describe_command({FAKE_ENGINE_PATH}) +
                                        " -i 'my video.mp4' returned exit status " + std::to_string(status) + ".");
    }
}

TEST(ChildProcess, KillingSignalNamesCommandAndSignal) {
    struct Case {
        int signal_number;
        const char* name;
    };
    for (const Case& c : {Case{SIGKILL, "Killed"}, Case{SIGTERM, "Terminated"}}) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment kill_with("FAKE_ENGINE_SIGNAL", std::to_string(c.signal_number));
        EXPECT_EQ(error_from({FAKE_ENGINE_PATH, "out.mkv"}),
                  "Command " + describe_command({FAKE_ENGINE_PATH}) + " out.mkv was killed by signal " +
                      std::to_string(c.signal_number) + " (" + c.name + ").");
    }
}

// glibc's posix_spawn reports a failed exec as its own result; without that, a
// missing engine would look like one that ran and returned 127.
TEST(ChildProcess, ProgramThatCannotStartGivesTheSystemMessage) {
    TempDirectory dir;
    const fs::path missing = dir.path() / "missing" / "ffmpeg.exe";
    const fs::path directory = dir.path() / "ffmpeg.exe";
    fs::create_directory(directory);
    const fs::path not_executable = dir.path() / "ffmpeg";
    std::ofstream(not_executable) << "#!/bin/sh\nexit 0\n";
    fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);

    struct Case {
        fs::path program;
        int error;
    };
    for (const Case& c : {Case{missing, ENOENT}, Case{directory, EACCES}, Case{not_executable, EACCES}}) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(error_from({c.program.string(), "-version"}),
                  "Could not start " + c.program.string() + ": " + std::strerror(c.error));
    }
}

TEST(ChildProcess, EmptyCommandIsRefused) {
    EXPECT_THROW(run_program({}), std::runtime_error);
}

struct DescribeCase {
    std::vector<std::string> argv;
    std::string line;
};

const DescribeCase describe_cases[] = {
    DescribeCase{{"/usr/bin/ffmpeg", "-i", "in.mp4", "-c:v", "libx264", "part_%03d.mkv"},
                 "/usr/bin/ffmpeg -i in.mp4 -c:v libx264 part_%03d.mkv"},
    DescribeCase{{"ffmpeg", ""}, "ffmpeg ''"},
    DescribeCase{{"ffmpeg", "my video.mp4"}, "ffmpeg 'my video.mp4'"},
    DescribeCase{{"ffmpeg", "tab\there", "new\nline"}, "ffmpeg 'tab\there' 'new\nline'"},
    DescribeCase{{"ffmpeg", "it's"}, R"(ffmpeg 'it'\''s')"},
    DescribeCase{{"ffmpeg", "''"}, R"(ffmpeg ''\'''\''')"},
    DescribeCase{{"ffmpeg", "say \"hi\""}, R"(ffmpeg 'say "hi"')"},
    DescribeCase{{R"(C:\x\ffmpeg.exe)"}, R"('C:\x\ffmpeg.exe')"},
    DescribeCase{{"ffmpeg", "$HOME", "a;b", "a|b", "a&b", "<in", "*", "~", "`x`", "(x)"},
                 "ffmpeg '$HOME' 'a;b' 'a|b' 'a&b' '<in' '*' '~' '`x`' '(x)'"},
    DescribeCase{{"ffmpeg", "vidéo.mp4", "動画.mp4", "🎬.mp4"}, "ffmpeg vidéo.mp4 動画.mp4 🎬.mp4"},
    DescribeCase{{}, ""}};

TEST(ChildProcess, DescribesTheCommandAsOneShellReadableLine) {
    for (const auto& c : describe_cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(describe_command(c.argv), c.line);
    }
}

}  // namespace
