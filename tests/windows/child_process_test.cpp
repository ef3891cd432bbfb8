// The child process layer against the real Windows API: the command line that
// run_program builds is split back by the system and by the C runtime, the
// engine's window stays hidden, and failures carry the system's own words.

#include <windows.h>

// Needs windows.h before it.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/files/text_windows.h"
#include "engine/files/windows_handle.h"
#include "engine/process/child_process.h"
#include "engine/process/windows_command_line.h"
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

// Makes a file one of this process's standard handles (STD_INPUT_HANDLE, ...)
// for one test, inheritable as a redirection by a shell would be.
class ScopedStandardHandle {
public:
    ScopedStandardHandle(DWORD standard, const fs::path& path, bool for_writing)
        : which(standard), old(GetStdHandle(standard)) {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        handle =
            CreateFileW(path.c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        &inheritable, for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + utf8_text(path));
        SetStdHandle(which, handle);
    }
    ~ScopedStandardHandle() {
        SetStdHandle(which, old);
        CloseHandle(handle);
    }
    ScopedStandardHandle(const ScopedStandardHandle&) = delete;
    ScopedStandardHandle& operator=(const ScopedStandardHandle&) = delete;

private:
    DWORD which;
    HANDLE old;
    HANDLE handle;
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
    const auto outcome = run_program(argv);
    EXPECT_TRUE(outcome.succeeded());

    const auto arrival = read_arrival(dir / "record");
    ASSERT_TRUE(arrival) << "the engine recorded nothing";
    SCOPED_TRACE("command line: " + arrival->command_line);
    EXPECT_EQ(arrival->runtime_argv, argv);
    EXPECT_EQ(arrival->system_argv, argv);
    EXPECT_EQ(outcome.arguments, argv);
    EXPECT_EQ(outcome.command_line, arrival->command_line);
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

// A "q" that FFmpeg reads from its standard input makes it stop early with
// status 0: its input is a pipe of the run's own, which holds nothing until a
// stop, never the program's.
TEST(ChildProcess, TheEngineReadsNoKeysWhateverTheProgramsStandardInputIs) {
    TempDirectory dir;
    write_file(dir / "keys", "q\n");
    const ScopedStandardHandle keys(STD_INPUT_HANDLE, dir / "keys", false);
    ScopedEnvironment read_input("STAND_IN_READ_INPUT", utf8_text(dir / "input"));
    ASSERT_TRUE(run_program({utf8_text(stand_in_engine())}).succeeded());
    EXPECT_TRUE(fs::exists(dir / "input"));
    EXPECT_EQ(read_file(dir / "input"), "");
}

// A window program started from Explorer has no standard output at all.
TEST(ChildProcess, TheEngineCanWriteItsStandardOutputWhenTheProgramHasNone) {
    TempDirectory dir;
    const HANDLE own = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, INVALID_HANDLE_VALUE);
    ScopedEnvironment write_output("STAND_IN_WRITE_OUTPUT", utf8_text(dir / "output"));
    std::string failure;
    try {
        run_program({utf8_text(stand_in_engine())});
    } catch (const std::exception& error) {
        failure = error.what();
    }
    SetStdHandle(STD_OUTPUT_HANDLE, own);
    EXPECT_EQ(failure, "");
    ASSERT_TRUE(fs::exists(dir / "output")) << "the engine did not run";
    EXPECT_EQ(read_file(dir / "output"), "written");
}

// An inheritable handle of the program's that is not the engine's business (a
// pipe another part of the program reads, say) must not reach the engine: if
// the engine held the pipe's write end, its reader would see no end until the
// engine is done.
TEST(ChildProcess, TheEngineInheritsOnlyItsOwnHandles) {
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, &inheritable, 0)) << last_error_message();
    const UniqueHandle reader(read_end);
    UniqueHandle writer(write_end);
    ScopedEnvironment pause("STAND_IN_SLEEP_MS", "4000");

    bool engine_was_running = false;
    bool read_ended = false;
    run_program({utf8_text(stand_in_engine())}, [&](long long pid) {
        const UniqueHandle engine(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
        writer.reset();
        char byte = 0;
        DWORD length = 0;
        // Fails with a broken pipe at once when no other writer is left; blocks
        // until the engine ends when it holds a copy.
        read_ended = !ReadFile(reader.get(), &byte, 1, &length, nullptr) || length == 0;
        engine_was_running = engine.get() && WaitForSingleObject(engine.get(), 0) == WAIT_TIMEOUT;
    });
    EXPECT_TRUE(read_ended);
    EXPECT_TRUE(engine_was_running) << "the pipe stayed open until the engine ended";
}

bool running_under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// A crash dialog would hold the worker until someone closed it, and the window
// the engine belongs to is hidden. The program's own error mode stays its own.
TEST(ChildProcess, TheEngineRunsWithoutCrashDialogs) {
    // Wine 8 starts every child with error mode 0: its CreateProcess does not
    // pass the parent's on, which Windows does.
    if (running_under_wine()) GTEST_SKIP() << "wine does not pass the error mode on to a child";
    TempDirectory dir;
    ScopedEnvironment record("STAND_IN_RECORD", utf8_text(dir / "record"));
    const UINT own_mode = GetErrorMode();
    run_program({utf8_text(stand_in_engine())});
    const auto arrival = read_arrival(dir / "record");
    ASSERT_TRUE(arrival) << "the engine recorded nothing";
    EXPECT_EQ(arrival->error_mode & (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX),
              static_cast<unsigned>(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX));
    EXPECT_EQ(GetErrorMode(), own_mode);
}

TEST(ChildProcess, StandardErrorIsPassedOnByteForByteAndItsLastLinesNameTheFailure) {
    TempDirectory dir;
    const std::string chatter =
        "ffmpeg version 5.1\r\n  built with gcc\r\n"
        "frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A speed=   0x    \r"
        "caf\xE9.mkv: Invalid data found when processing input\r\n";
    write_file(dir / "chatter", chatter);
    ScopedEnvironment said("STAND_IN_STDERR", utf8_text(dir / "chatter"));
    ScopedEnvironment exit_status("STAND_IN_EXIT", "1");
    const std::vector<std::string> argv = {utf8_text(stand_in_engine()), "out.mp4"};
    ProgramOutcome outcome;
    {
        const ScopedStandardHandle captured(STD_ERROR_HANDLE, dir / "stderr", true);
        outcome = run_program(argv);
    }
    EXPECT_EQ(outcome.ending, ProgramOutcome::Ending::exited);
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.last_lines, "caf\xEF\xBF\xBD.mkv: Invalid data found when processing input");
    EXPECT_EQ(read_file(dir / "stderr"), chatter);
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
        ASSERT_TRUE(run_program({utf8_text(stand_in_engine()), "hello"}).succeeded());
    }
    const auto arrival = read_arrival(work / "record");
    ASSERT_TRUE(arrival) << "nothing was recorded in the working directory";
    EXPECT_EQ(arrival->runtime_argv.back(), "hello");
}

// 259 is STILL_ACTIVE, which GetExitCodeProcess also reports for a child that
// is still running; 4294967295 is exit(-1), above the system's exception codes.
TEST(ChildProcess, TheEnginesExitStatusIsPassedOn) {
    const std::string engine = utf8_text(stand_in_engine());
    const std::vector<std::string> argv = {engine, "-i", "my video.mp4"};
    for (const std::uint32_t status : {1u, 3u, 255u, 259u, 3758096384u, 4294967295u}) {
        SCOPED_TRACE(status);
        ScopedEnvironment exit_status("STAND_IN_EXIT", std::to_string(status));
        const auto outcome = run_program(argv);
        EXPECT_EQ(outcome.ending, ProgramOutcome::Ending::exited);
        EXPECT_EQ(static_cast<std::uint32_t>(outcome.exit_status), status);
        EXPECT_EQ(outcome.arguments, argv);
        EXPECT_EQ(outcome.command_line, join_windows_command_line(argv));
    }
}

// Wine's crash debugger, when it is left on, turns some of these into status 0.
// A process that ends with a system exception code, 0xC0000005 (an access
// violation) here, has crashed, however it came to end with it.
TEST(ChildProcess, AnEngineThatCrashesIsNamedAsACrashWithItsCode) {
    const std::vector<std::string> argv = {utf8_text(stand_in_engine()), "out.mp4"};
    const auto expect_crash = [](const ProgramOutcome& outcome, std::uint32_t code) {
        EXPECT_EQ(outcome.ending, ProgramOutcome::Ending::crashed);
        EXPECT_EQ(outcome.exception_code, code);
        EXPECT_FALSE(outcome.succeeded());
    };
    {
        ScopedEnvironment crash("STAND_IN_CRASH", "1");
        expect_crash(run_program(argv), 0xC0000005);
    }
    for (const std::uint32_t code : {0xC0000005u, 0xC00000FDu, 0xC0000409u}) {
        SCOPED_TRACE(code);
        ScopedEnvironment exit_status("STAND_IN_EXIT", std::to_string(code));
        expect_crash(run_program(argv), code);
    }
}

// Whatever throws between the start and the wait must not leave the engine
// running unobserved: it is ended and waited for before the exception goes on.
TEST(ChildProcess, AStartedHandlerThatThrowsEndsTheChildFirst) {
    ScopedEnvironment slow("STAND_IN_SLEEP_MS", "60000");
    DWORD started = 0;
    EXPECT_THROW(run_program({utf8_text(stand_in_engine())},
                             [&](long long process_id) {
                                 started = static_cast<DWORD>(process_id);
                                 throw std::bad_alloc();
                             }),
                 std::bad_alloc);
    ASSERT_NE(started, 0u);
    const UniqueHandle child(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, started));
    if (!child) return;  // gone altogether
    EXPECT_EQ(WaitForSingleObject(child.get(), 0), WAIT_OBJECT_0) << "the engine still runs";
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
        const auto outcome = run_program({program, "-version"});
        EXPECT_EQ(outcome.ending, ProgramOutcome::Ending::not_started);
        EXPECT_EQ(outcome.start_error, static_cast<int>(c.error));
        EXPECT_EQ(outcome.start_error_text, message);
    }
}

// Far more than one read takes: the handler gets every byte, in order.
TEST(ChildProcess, TheOutputHandlerSeesAllOfStandardError) {
    TempDirectory dir;
    std::string chatter;
    for (int i = 0; i < 20000; ++i) chatter += "frame=" + std::to_string(i) + " time=00:00:01.00 speed=1x    \r";
    chatter += "video:55kB audio:10kB\r\n";
    write_file(dir / "chatter", chatter);
    ScopedEnvironment said("STAND_IN_STDERR", utf8_text(dir / "chatter"));
    std::string seen;
    std::size_t pieces = 0;
    {
        const ScopedStandardHandle captured(STD_ERROR_HANDLE, dir / "stderr", true);
        run_program({utf8_text(stand_in_engine())}, {}, [&](std::string_view bytes) {
            seen += bytes;
            ++pieces;
        });
    }
    EXPECT_EQ(seen, chatter);
    EXPECT_GT(pieces, 1u);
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
