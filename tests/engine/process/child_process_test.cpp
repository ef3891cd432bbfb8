#include "engine/process/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/process/file_descriptor_posix.h"
#include "helpers/test_support.h"

namespace {

using namespace test_support;

// Points one of this process's standard streams (0 or 2) at another open file
// for one test.
class ScopedStream {
public:
    ScopedStream(int which, int replacement) : stream(which), saved(dup(which)) {
        dup2(replacement, which);
        close(replacement);
    }
    ScopedStream(int which, const fs::path& path, int flags)
        : ScopedStream(which, open(path.c_str(), flags | O_CLOEXEC, 0644)) {}
    ~ScopedStream() {
        dup2(saved, stream);
        close(saved);
    }
    ScopedStream(const ScopedStream&) = delete;
    ScopedStream& operator=(const ScopedStream&) = delete;

private:
    int stream;
    int saved;
};

// Runs argv with this process's standard error in a file, and returns what
// reached it and how the run ended.
struct ForwardedRun {
    std::string forwarded;
    ProgramOutcome outcome;
};

ForwardedRun run_forwarding(const std::vector<std::string>& argv) {
    TempDirectory dir;
    ForwardedRun run;
    {
        const ScopedStream captured(STDERR_FILENO, dir / "stderr", O_WRONLY | O_CREAT | O_TRUNC);
        run.outcome = run_program(argv);
    }
    run.forwarded = read_file(dir / "stderr");
    return run;
}

// Whether the run ended on its own with this status.
void expect_exit(const ProgramOutcome& outcome, int status) {
    EXPECT_EQ(outcome.ending, ProgramOutcome::Ending::exited);
    EXPECT_EQ(outcome.exit_status, status);
    EXPECT_EQ(outcome.succeeded(), status == 0);
}

TEST(ChildProcess, PassesEveryArgumentUnchanged) {
    TempDirectory dir;
    const fs::path record = dir.path() / "args.bin";
    ScopedEnvironment args("STAND_IN_ARGS", record.string());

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
    std::vector<std::string> argv = {STAND_IN_ENGINE_PATH};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    const auto outcome = run_program(argv);
    expect_exit(outcome, 0);
    EXPECT_EQ(recorded_arguments(record), arguments);
    EXPECT_EQ(outcome.arguments, argv);
    EXPECT_EQ(outcome.command_line, describe_command(argv));
}

TEST(ChildProcess, WaitsForTheChildToEnd) {
    TempDirectory dir;
    ScopedEnvironment slow("STAND_IN_SLEEP_MS", "200");
    ScopedEnvironment touch("STAND_IN_TOUCH", "1");
    const fs::path part = dir.path() / "part_000.mkv";

    run_program({STAND_IN_ENGINE_PATH, (dir.path() / "part_%03d.mkv").string()});
    EXPECT_TRUE(fs::exists(part));
}

TEST(ChildProcess, InheritsWorkingDirectoryAndEnvironment) {
    TempDirectory dir;
    ScopedWorkingDirectory cwd(dir.path());
    // A relative name: the record lands in the child's working directory, and
    // only if the variable reached it.
    ScopedEnvironment args("STAND_IN_ARGS", "relative-args.bin");

    run_program({STAND_IN_ENGINE_PATH, "hello"});
    EXPECT_EQ(recorded_arguments(dir.path() / "relative-args.bin"), std::vector<std::string>{"hello"});
}

// A "q" on the program's standard input would make FFmpeg stop early and report
// success, and a terminal there would let it stop the program's process group.
TEST(ChildProcess, TheChildReadsTheNullDeviceWhateverTheProgramsStandardInputIs) {
    TempDirectory dir;
    write_file(dir / "keys", "q\n");
    const ScopedStream keys(STDIN_FILENO, dir / "keys", O_RDONLY);
    ScopedEnvironment state("STAND_IN_STATE", (dir / "state").string());
    ScopedEnvironment read_input("STAND_IN_READ_INPUT", (dir / "input").string());

    expect_exit(run_program({STAND_IN_ENGINE_PATH}), 0);
    EXPECT_EQ(lines_of(dir / "state").at(0), "stdin /dev/null");
    ASSERT_TRUE(fs::exists(dir / "input"));
    EXPECT_EQ(read_file(dir / "input"), "") << "the child read the program's keys";
}

// The signal numbers in a mask line of /proc/<pid>/status, leaving out those
// that the C library keeps for itself below SIGRTMIN: its posix_spawn leaves
// them ignored, and a new program's C library takes them over.
std::vector<int> signals_in(const std::string& line, const std::string& label) {
    EXPECT_EQ(line.rfind(label, 0), 0u) << line;
    const auto mask = std::stoull(line.substr(label.size()), nullptr, 16);
    std::vector<int> numbers;
    for (int number = 1; number <= 64; ++number)
        if ((mask >> (number - 1) & 1) && (number < 32 || number >= SIGRTMIN)) numbers.push_back(number);
    return numbers;
}

// A shell's background job ignores SIGINT, and a thread may block signals: the
// child starts with none of that. It ignores SIGPIPE, whatever the program does,
// so that it goes on once the program, the reader of its standard error, is gone.
TEST(ChildProcess, TheChildStartsWithDefaultSignalDispositionsAndNoBlockedSignals) {
    TempDirectory dir;
    ScopedEnvironment state("STAND_IN_STATE", (dir / "state").string());
    sigset_t blocked, old_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigaddset(&blocked, SIGTERM);
    const auto old_pipe = std::signal(SIGPIPE, SIG_DFL);
    const auto old_interrupt = std::signal(SIGINT, SIG_IGN);
    pthread_sigmask(SIG_BLOCK, &blocked, &old_mask);

    const auto outcome = run_program({STAND_IN_ENGINE_PATH});

    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    std::signal(SIGINT, old_interrupt);
    std::signal(SIGPIPE, old_pipe);
    expect_exit(outcome, 0);
    const auto lines = lines_of(dir / "state");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "SigBlk:\t0000000000000000");
    EXPECT_EQ(signals_in(lines[2], "SigIgn:\t"), std::vector<int>{SIGPIPE});
}

// The "fds" line the stand-in writes for a child that inherits this process's
// inheritable descriptors above 2 (a test runner may leave some open) and more.
std::string descriptors_line(std::set<int> more) {
    std::vector<int> open;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        open.push_back(std::stoi(entry.path().filename().string()));
    for (const int fd : open) {
        const int flags = fcntl(fd, F_GETFD);
        if (fd > 2 && flags != -1 && !(flags & FD_CLOEXEC)) more.insert(fd);
    }
    std::string line = "fds";
    for (const int fd : more) line += ' ' + std::to_string(fd);
    return line;
}

// A lock that FFmpeg holds for the parts it writes lasts while it runs: of the
// program's other files, close-on-exec as they all are, it gets that one alone.
TEST(ChildProcess, TheChildInheritsTheOneFileItIsHandedAndNoOther) {
    TempDirectory dir;
    ScopedEnvironment state("STAND_IN_STATE", (dir / "state").string());
    const FileDescriptor handed(open((dir / "handed").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    const FileDescriptor other(open((dir / "other").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_NE(handed.get(), -1);
    ASSERT_NE(other.get(), -1);

    expect_exit(run_program({STAND_IN_ENGINE_PATH}, {}, {}, {}, handed.get()), 0);
    EXPECT_EQ(lines_of(dir / "state").at(3), descriptors_line({handed.get()}));
    EXPECT_EQ(fcntl(handed.get(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC) << "the program's own copy became inheritable";

    expect_exit(run_program({STAND_IN_ENGINE_PATH}), 0);
    EXPECT_EQ(lines_of(dir / "state").at(3), descriptors_line({}));
}

// Progress redraws, a name that is not UTF-8, FFmpeg's indented banner, then
// the lines that say why.
const std::string engine_chatter =
    "ffmpeg version 5.1\n  built with gcc 12\n"
    "frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A speed=   0x    \r"
    "frame=   10 fps=0.0 q=0.0 size=       0kB time=00:00:01.00 bitrate=N/A speed=   2x    \r"
    "Input #0, matroska, from 'caf\xE9.mkv':\n"
    "caf\xE9 \xF0\x9F\x8E\xAC.mkv: Invalid data found when processing input\r\n"
    "Conversion failed!\n";

TEST(ChildProcess, StandardErrorIsPassedOnByteForByteAndItsLastLinesNameTheFailure) {
    TempDirectory dir;
    write_file(dir / "chatter", engine_chatter);
    ScopedEnvironment chatter("STAND_IN_STDERR", (dir / "chatter").string());
    ScopedEnvironment exit_status("STAND_IN_EXIT", "1");

    const std::vector<std::string> argv = {STAND_IN_ENGINE_PATH, "out.mp4"};
    const auto run = run_forwarding(argv);
    EXPECT_EQ(run.forwarded, engine_chatter);
    expect_exit(run.outcome, 1);
    EXPECT_EQ(run.outcome.last_lines,
              "caf\xEF\xBF\xBD \xF0\x9F\x8E\xAC.mkv: Invalid data found when processing input\n"
              "Conversion failed!");
}

TEST(ChildProcess, ASuccessfulRunGivesItsLastLinesBack) {
    TempDirectory dir;
    write_file(dir / "chatter", "Opening 'out_part000.mp4' for writing\n");
    ScopedEnvironment chatter("STAND_IN_STDERR", (dir / "chatter").string());
    const auto run = run_forwarding({STAND_IN_ENGINE_PATH});
    expect_exit(run.outcome, 0);
    EXPECT_EQ(run.outcome.last_lines, "Opening 'out_part000.mp4' for writing");
    EXPECT_EQ(run.forwarded, "Opening 'out_part000.mp4' for writing\n");
}

// Far more than a pipe holds: were the pipe not read to its end while the child
// runs, the child would block on it and the wait would never end.
TEST(ChildProcess, StandardErrorIsReadToItsEndEvenWhenItCannotBePassedOn) {
    TempDirectory dir;
    std::string chatter;
    for (int i = 0; i < 20000; ++i) chatter += "line " + std::to_string(i) + " of what the engine says\n";
    chatter += "Error: the last line\n";
    write_file(dir / "chatter", chatter);
    ScopedEnvironment said("STAND_IN_STDERR", (dir / "chatter").string());
    ScopedEnvironment exit_status("STAND_IN_EXIT", "3");
    const std::vector<std::string> argv = {STAND_IN_ENGINE_PATH};
    const auto expect_whole_run = [](const ProgramOutcome& outcome) {
        expect_exit(outcome, 3);
        EXPECT_EQ(outcome.last_lines, "Error: the last line");
    };

    EXPECT_EQ(run_forwarding(argv).forwarded, chatter);
    {
        SCOPED_TRACE("standard error on a full disk");
        const ScopedStream full(STDERR_FILENO, "/dev/full", O_WRONLY);
        expect_whole_run(run_program(argv));
    }
    {
        SCOPED_TRACE("standard error into a pipe nobody reads");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        close(ends[0]);
        const ScopedStream gone(STDERR_FILENO, ends[1]);
        expect_whole_run(run_program(argv));
    }
}

TEST(ChildProcess, TheStartedHandlerGetsTheChildsProcessIdWhileItRuns) {
    TempDirectory dir;
    ScopedEnvironment state("STAND_IN_STATE", (dir / "state").string());
    ScopedEnvironment slow("STAND_IN_SLEEP_MS", "300");
    long long started = 0;
    bool was_running = false;
    run_program({STAND_IN_ENGINE_PATH}, [&](long long process_id) {
        started = process_id;
        was_running = kill(static_cast<pid_t>(process_id), 0) == 0;
    });
    EXPECT_GT(started, 0);
    EXPECT_TRUE(was_running);
    EXPECT_NE(kill(static_cast<pid_t>(started), 0), 0) << "the child was not waited for";
}

// Whatever throws between the start and the wait must not leave the child
// running unobserved, nor unreaped: it is ended and waited for before the
// exception goes on. A zombie would still answer kill(pid, 0).
TEST(ChildProcess, AStartedHandlerThatThrowsEndsAndReapsTheChildFirst) {
    ScopedEnvironment slow("STAND_IN_SLEEP_MS", "60000");
    pid_t started = 0;
    EXPECT_THROW(run_program({STAND_IN_ENGINE_PATH},
                             [&](long long process_id) {
                                 started = static_cast<pid_t>(process_id);
                                 throw std::bad_alloc();
                             }),
                 std::bad_alloc);
    ASSERT_GT(started, 0);
    errno = 0;
    EXPECT_EQ(kill(started, 0), -1) << "the child still runs, or is a zombie";
    EXPECT_EQ(errno, ESRCH);
}

// Far more than one read takes, and the program's own standard error takes
// none of it: the handler still gets every byte, in order.
TEST(ChildProcess, TheOutputHandlerSeesAllOfStandardError) {
    TempDirectory dir;
    std::string chatter;
    for (int i = 0; i < 20000; ++i) chatter += "frame=" + std::to_string(i) + " time=00:00:01.00 speed=1x    \r";
    chatter += "video:55kB audio:10kB\n";
    write_file(dir / "chatter", chatter);
    ScopedEnvironment said("STAND_IN_STDERR", (dir / "chatter").string());
    std::string seen;
    std::size_t pieces = 0;
    {
        const ScopedStream full(STDERR_FILENO, "/dev/full", O_WRONLY);
        run_program({STAND_IN_ENGINE_PATH}, {}, [&](std::string_view bytes) {
            seen += bytes;
            ++pieces;
        });
    }
    EXPECT_EQ(seen, chatter);
    EXPECT_GT(pieces, 1u);
}

// A killed child and one that failed with status 128 + N are told apart.
TEST(ChildProcess, TheOutcomeTellsAnExitStatusFromAKillingSignal) {
    struct Case {
        const char* variable;
        int value;
        ProgramOutcome::Ending ending;
        const char* signal_text;
    };
    for (const Case& c : {Case{"STAND_IN_EXIT", 1, ProgramOutcome::Ending::exited, ""},
                          Case{"STAND_IN_EXIT", 137, ProgramOutcome::Ending::exited, ""},
                          Case{"STAND_IN_EXIT", 255, ProgramOutcome::Ending::exited, ""},
                          Case{"STAND_IN_SIGNAL", SIGKILL, ProgramOutcome::Ending::signalled, "Killed"},
                          Case{"STAND_IN_SIGNAL", SIGTERM, ProgramOutcome::Ending::signalled, "Terminated"}}) {
        SCOPED_TRACE(std::string(c.variable) + "=" + std::to_string(c.value));
        ScopedEnvironment ending(c.variable, std::to_string(c.value));
        const std::vector<std::string> argv = {STAND_IN_ENGINE_PATH, "-i", "my video.mp4"};
        const auto outcome = run_program(argv);
        EXPECT_EQ(outcome.ending, c.ending);
        EXPECT_FALSE(outcome.succeeded());
        const bool exited = c.ending == ProgramOutcome::Ending::exited;
        EXPECT_EQ(outcome.exit_status, exited ? c.value : 0);
        EXPECT_EQ(outcome.signal_number, exited ? 0 : c.value);
        EXPECT_EQ(outcome.signal_text, c.signal_text);
        EXPECT_EQ(outcome.arguments, argv);
        EXPECT_EQ(outcome.command_line, describe_command({STAND_IN_ENGINE_PATH}) + " -i 'my video.mp4'");
    }
}

// A stop asks the child with SIGTERM, as FFmpeg wants to be asked, whether it
// comes while the child runs, while it runs with its standard error closed, or
// came before it started. (A child that ignores it is killed: see the window
// tests.) Each child would run for a minute if it were not stopped.
TEST(ChildProcess, AStopAsksTheChildToEndWithSigterm) {
    TempDirectory dir;
    const auto quiet_engine = dir / "quiet.sh";
    write_file(quiet_engine, "#!/bin/sh\nexec 2>&-\nexec sleep 60\n");
    fs::permissions(quiet_engine, fs::perms::owner_all);
    ScopedEnvironment slow("STAND_IN_SLEEP_MS", "60000");
    const struct {
        const char* what;
        std::string engine;
        bool before;  // the stop is requested before the run
    } cases[] = {
        {"while it runs", STAND_IN_ENGINE_PATH, false},
        {"while it runs with its standard error closed", quiet_engine.string(), false},
        {"before it started", STAND_IN_ENGINE_PATH, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::stop_source stop;
        if (c.before) stop.request_stop();
        std::jthread stopper;
        const auto outcome = run_program(
            {c.engine},
            [&](long long) {
                if (!c.before) stopper = std::jthread([&] { stop.request_stop(); });
            },
            {}, stop.get_token());
        EXPECT_EQ(outcome.ending, ProgramOutcome::Ending::signalled);
        EXPECT_EQ(outcome.signal_number, SIGTERM);
        EXPECT_TRUE(outcome.stop_asked);
        EXPECT_FALSE(outcome.ended_by_force);
    }
    // Without a request, nothing is asked.
    ScopedEnvironment quick("STAND_IN_SLEEP_MS", "0");
    std::stop_source unused;
    const auto outcome = run_program({STAND_IN_ENGINE_PATH}, {}, {}, unused.get_token());
    expect_exit(outcome, 0);
    EXPECT_FALSE(outcome.stop_asked);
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
        const std::vector<std::string> argv = {c.program.string(), "-version"};
        const auto outcome = run_program(argv);
        EXPECT_EQ(outcome.ending, ProgramOutcome::Ending::not_started);
        EXPECT_EQ(outcome.start_error, c.error);
        EXPECT_EQ(outcome.start_error_text, std::strerror(c.error));
        EXPECT_EQ(outcome.arguments, argv);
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
