// Stands in for FFmpeg in the tests of every system, built as "stand_in_engine"
// on POSIX and as "ffmpeg.exe" on Windows. Tests steer it through environment
// variables; a variable that is not set leaves its step out. Asked only to
// open its input ("-hide_banner -nostdin -i input"), as the conversion looks at
// its source first, it takes none of them and ends with status 1 at once, as
// FFmpeg does with no output. Otherwise the steps run in this order:
//
//   STAND_IN_IGNORE_STOP=1    (POSIX) ignores SIGTERM, FFmpeg's request to stop; on
//                             Windows it never reads the "q" that asks the same
//   STAND_IN_ARGS=file        writes the arguments after the program, each ended by a NUL
//   STAND_IN_STATE=file       (POSIX) writes how it was started: its standard input, the
//                             signals it ignores and blocks, as the kernel tells it, and
//                             its open descriptors above 2 ("fds 5 7")
//   STAND_IN_RECORD=dir       (Windows) writes how it was started into dir: command_line,
//                             runtime_argv and system_argv (the C runtime's and the
//                             system's split, program included), startup, error_mode
//   STAND_IN_READ_INPUT=file  writes what the first read of its standard input gives
//                             (Windows: a pipe is only peeked at, as FFmpeg does)
//   STAND_IN_WRITE_OUTPUT=file  writes "written" when a byte written to its standard
//                             output went through, "(failed)" when not
//   STAND_IN_STDERR=file      copies the file to its standard error
//   STAND_IN_STDERR_FROM_INPUT=1  copies its input (after "-i") to its standard error,
//                             so each source of a test can make it report differently
//   STAND_IN_WRITING=1        writes a cut-short first part, as FFmpeg leaves one midway
//   STAND_IN_SLEEP_MS=n       sleeps
//   STAND_IN_WAIT_FOR=file    waits until the file exists, or its folder is gone (a test
//                             that ended without opening the gate leaves no engine behind)
//   STAND_IN_TOUCH=1|cut      writes the first part of the pattern (its last argument):
//                             a whole MP4, or one that ends in its media data
//   STAND_IN_LOG=file         appends "start end pattern", times in steady-clock nanoseconds
//   STAND_IN_SIGNAL=n         (POSIX) kills itself with signal n
//   STAND_IN_CRASH=1          (Windows) ends in an access violation nobody handles
//   STAND_IN_EXIT=n           ends with status n (0 when unset)
//
// It converts text itself rather than through the engine's code, so a fault
// there cannot hide behind the same fault here.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>

// Needs windows.h before it.
#include <shellapi.h>

#include <memory>
#else
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#endif

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "stand-in engine: %s\n", message.c_str());
    std::exit(2);
}

fs::path utf8_path(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_text(const fs::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

unsigned long long number_from(const char* name, const std::string& value) {
    char* end = nullptr;
    const unsigned long long number = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0') fail(std::string(name) + " is not a number: " + value);
    return number;
}

void write_file(const fs::path& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
    if (!file.flush()) fail("cannot write " + utf8_text(path));
}

std::string read_whole_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) fail("cannot read " + utf8_text(path));
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Every argument ended by a NUL, so none can run into the next.
std::string record_of(const std::vector<std::string>& arguments) {
    std::string record;
    for (const auto& argument : arguments) record += argument + '\0';
    return record;
}

// The argument after "-i", as FFmpeg takes its input.
std::string input_of(const std::vector<std::string>& arguments) {
    for (std::size_t i = 1; i + 1 < arguments.size(); ++i)
        if (arguments[i] == "-i") return arguments[i + 1];
    fail("no input was given");
}

// The name FFmpeg's segment muxer gives its first part.
std::string first_part_name(std::string_view pattern) {
    std::string name;
    bool numbered = false;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.substr(i, 2) == "%%") {
            name += '%';
            i += 2;
        } else if (!numbered && pattern.substr(i, 4) == "%03d") {
            name += "000";
            numbered = true;
            i += 4;
        } else {
            name += pattern[i++];
        }
    }
    return name;
}

// The smallest file that reads as a whole MP4: an "ftyp" box and an empty "moov".
const char complete_mp4[] =
    "\0\0\0\x10"
    "ftyp"
    "isom"
    "\0\0\x02\0"
    "\0\0\0\x08"
    "moov";
// An "ftyp" box, then media data that was meant to run on for 4 KiB.
const char cut_mp4[] =
    "\0\0\0\x10"
    "ftyp"
    "isom"
    "\0\0\x02\0"
    "\0\0\x10\0"
    "mdat"
    "frames";

long long steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Each line goes out in one write, so that stand-ins appending to one log at
// once do not interleave their lines.
void append_log_line(const fs::path& path, const std::string& line) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file << line;
    if (!file.flush()) fail("cannot write " + utf8_text(path));
}

#ifdef _WIN32

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (length == 0) fail("a text is not valid UTF-16");
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

std::optional<std::string> variable(const char* name) {
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
    return utf8(value);
}

// The system's own split of the command line, as opposed to the C runtime's.
std::vector<std::string> system_split(const wchar_t* command_line) {
    int count = 0;
    const std::unique_ptr<wchar_t*, decltype(&LocalFree)> split(CommandLineToArgvW(command_line, &count), LocalFree);
    if (!split) fail("CommandLineToArgvW failed");
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) arguments.push_back(utf8(split.get()[i]));
    return arguments;
}

void record_start(const fs::path& directory, const std::vector<std::string>& arguments) {
    std::error_code error;
    fs::create_directory(directory, error);
    if (error) fail("cannot create " + utf8_text(directory));
    write_file(directory / "command_line", utf8(GetCommandLineW()));
    write_file(directory / "runtime_argv", record_of(arguments));
    write_file(directory / "system_argv", record_of(system_split(GetCommandLineW())));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    write_file(directory / "startup", std::to_string(startup.dwFlags) + ' ' + std::to_string(startup.wShowWindow));
    write_file(directory / "error_mode", std::to_string(GetErrorMode()));
}

std::string first_input() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    char buffer[64];
    DWORD length = 0;
    if (GetFileType(input) == FILE_TYPE_PIPE) {
        DWORD available = 0;
        if (!PeekNamedPipe(input, nullptr, 0, nullptr, &available, nullptr)) return "(unreadable)";
        if (available == 0) return "";
    }
    if (!ReadFile(input, buffer, sizeof buffer, &length, nullptr)) return "(unreadable)";
    return std::string(buffer, length);
}

std::string try_standard_output() {
    DWORD written = 0;
    return WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "x", 1, &written, nullptr) && written == 1 ? "written"
                                                                                                 : "(failed)";
}

void write_standard_error(const std::string& bytes) {
    DWORD written = 0;
    for (std::size_t done = 0; done < bytes.size(); done += written)
        if (!WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &written, nullptr))
            return;
}

[[noreturn]] void end_with(unsigned long long status) {
    if (variable("STAND_IN_CRASH") == "1")
        RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    ExitProcess(static_cast<UINT>(status));
}

#else

std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

std::string start_state() {
    char target[4096] = {};
    const ssize_t length = readlink("/proc/self/fd/0", target, sizeof target - 1);
    std::string state = "stdin " + std::string(length > 0 ? target : "closed") + '\n';
    {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("SigIgn:") || line.starts_with("SigBlk:")) state += line + '\n';
    }
    // The listing's own descriptor is closed by the time each is looked at.
    std::vector<int> open;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        open.push_back(std::stoi(entry.path().filename().string()));
    std::sort(open.begin(), open.end());
    state += "fds";
    for (const int fd : open)
        if (fd > 2 && fcntl(fd, F_GETFD) != -1) state += ' ' + std::to_string(fd);
    return state + '\n';
}

std::string first_input() {
    char buffer[64];
    const ssize_t length = read(STDIN_FILENO, buffer, sizeof buffer);
    return length < 0 ? "(unreadable)" : std::string(buffer, static_cast<std::size_t>(length));
}

std::string try_standard_output() {
    return write(STDOUT_FILENO, "x", 1) == 1 ? "written" : "(failed)";
}

void write_standard_error(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(STDERR_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void end_with(unsigned long long status) {
    if (const auto value = variable("STAND_IN_SIGNAL")) {
        const int signal_number = static_cast<int>(number_from("STAND_IN_SIGNAL", *value));
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    }
    std::exit(static_cast<int>(status));
}

#endif

void write_first_part(const std::string& pattern, const std::string& bytes) {
    if (pattern.empty()) fail("no part pattern was given");
    write_file(utf8_path(first_part_name(pattern)), bytes);
}

int run(const std::vector<std::string>& arguments) {
    if (arguments.size() == 5 && arguments[1] == "-hide_banner" && arguments[2] == "-nostdin" && arguments[3] == "-i") {
        write_standard_error("At least one output file must be specified\n");
        return 1;
    }
    const long long start_ns = steady_ns();
    const std::string last_argument = arguments.size() > 1 ? arguments.back() : "";
#ifndef _WIN32
    if (variable("STAND_IN_IGNORE_STOP") == "1") std::signal(SIGTERM, SIG_IGN);
#endif

    if (const auto path = variable("STAND_IN_ARGS"))
        write_file(utf8_path(*path), record_of(std::vector<std::string>(arguments.begin() + 1, arguments.end())));
#ifdef _WIN32
    if (const auto directory = variable("STAND_IN_RECORD")) record_start(utf8_path(*directory), arguments);
#else
    if (const auto path = variable("STAND_IN_STATE")) write_file(*path, start_state());
#endif
    if (const auto path = variable("STAND_IN_READ_INPUT")) write_file(utf8_path(*path), first_input());
    if (const auto path = variable("STAND_IN_WRITE_OUTPUT")) write_file(utf8_path(*path), try_standard_output());
    if (const auto path = variable("STAND_IN_STDERR")) write_standard_error(read_whole_file(utf8_path(*path)));
    if (variable("STAND_IN_STDERR_FROM_INPUT") == "1")
        write_standard_error(read_whole_file(utf8_path(input_of(arguments))));
    if (variable("STAND_IN_WRITING") == "1") write_first_part(last_argument, std::string(cut_mp4, sizeof cut_mp4 - 1));
    if (const auto pause = variable("STAND_IN_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(number_from("STAND_IN_SLEEP_MS", *pause)));
    if (const auto gate = variable("STAND_IN_WAIT_FOR"))
        while (!fs::exists(utf8_path(*gate)) && fs::exists(utf8_path(*gate).parent_path()))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));

    if (const auto kind = variable("STAND_IN_TOUCH"))
        write_first_part(last_argument, *kind == "cut" ? std::string(cut_mp4, sizeof cut_mp4 - 1)
                                                       : std::string(complete_mp4, sizeof complete_mp4 - 1));

    if (const auto path = variable("STAND_IN_LOG"))
        append_log_line(utf8_path(*path),
                        std::to_string(start_ns) + ' ' + std::to_string(steady_ns()) + ' ' + last_argument + '\n');

    const auto status = variable("STAND_IN_EXIT");
    end_with(status ? number_from("STAND_IN_EXIT", *status) : 0);
}

}  // namespace

#ifdef _WIN32
// wmain, so that the C runtime's own split of the command line arrives as UTF-16.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(utf8(argv[i]));
    return run(arguments);
}
#else
int main(int argc, char** argv) {
    return run(std::vector<std::string>(argv, argv + argc));
}
#endif
