// Stands in for FFmpeg in tests. Tests steer it through environment variables;
// a variable that is not set leaves that step out. The steps run in the order of
// main: record arguments and start state, write to stderr, sleep, write the
// first part, log, kill itself, exit.

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

long long monotonic_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "fake_engine: %s\n", message.c_str());
    std::exit(2);
}

int number_from(const char* name, const char* value) {
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    if (end == value || *end != '\0') fail(std::string(name) + " is not a number: " + value);
    return static_cast<int>(number);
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
            name += pattern[i];
            ++i;
        }
    }
    return name;
}

// The argument after "-i", as FFmpeg takes its input.
std::string input_of(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "-i") return argv[i + 1];
    fail("no input was given");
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

// How the process was started: what its standard input is, and which signals
// it ignores and blocks, as the kernel tells it.
std::string start_state() {
    char target[4096] = {};
    const ssize_t length = readlink("/proc/self/fd/0", target, sizeof target - 1);
    std::string state = "stdin " + std::string(length > 0 ? target : "closed") + '\n';
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigIgn:") || line.starts_with("SigBlk:")) state += line + '\n';
    return state;
}

std::string whole_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_all(int fd, const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// One write() per line: concurrent fakes appending to the same log must not
// interleave their lines.
void append_log_line(const char* path, long long start_ns, const std::string& last_argument) {
    const std::string line =
        std::to_string(start_ns) + ' ' + std::to_string(monotonic_ns()) + ' ' + last_argument + '\n';
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd == -1) fail(std::string("cannot open ") + path);
    const ssize_t written = write(fd, line.data(), line.size());
    close(fd);
    if (written != static_cast<ssize_t>(line.size())) fail(std::string("cannot write ") + path);
}

}  // namespace

int main(int argc, char** argv) {
    const long long start_ns = monotonic_ns();
    const std::string last_argument = argc > 1 ? argv[argc - 1] : "";

    if (const char* path = std::getenv("FAKE_ENGINE_ARGS")) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        for (int i = 1; i < argc; ++i) file << argv[i] << '\0';
        if (!file.flush()) fail(std::string("cannot write ") + path);
    }

    if (const char* path = std::getenv("FAKE_ENGINE_STATE")) {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << start_state();
        if (!file.flush()) fail(std::string("cannot write ") + path);
    }

    if (const char* path = std::getenv("FAKE_ENGINE_STDERR")) write_all(2, whole_file(path));

    // "1": the source's own bytes go to stderr, so each source of a test can
    // make the engine report differently (a header, a progress line).
    if (const char* value = std::getenv("FAKE_ENGINE_STDERR_FROM_INPUT"); value && std::string_view(value) == "1")
        write_all(2, whole_file(input_of(argc, argv)));

    if (const char* value = std::getenv("FAKE_ENGINE_SLEEP_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(number_from("FAKE_ENGINE_SLEEP_MS", value)));

    // "1": a whole part; "cut": one that ends in its media data, as after a full disk.
    if (const char* value = std::getenv("FAKE_ENGINE_TOUCH")) {
        const std::string name = first_part_name(last_argument);
        std::ofstream part(name, std::ios::binary | std::ios::trunc);
        if (std::string_view(value) == "cut")
            part.write(cut_mp4, sizeof cut_mp4 - 1);
        else
            part.write(complete_mp4, sizeof complete_mp4 - 1);
        if (!part.flush()) fail("cannot write " + name);
    }

    if (const char* path = std::getenv("FAKE_ENGINE_LOG")) append_log_line(path, start_ns, last_argument);

    if (const char* value = std::getenv("FAKE_ENGINE_SIGNAL")) {
        const int signal_number = number_from("FAKE_ENGINE_SIGNAL", value);
        std::signal(signal_number, SIG_DFL);
        std::raise(signal_number);
    }

    const char* exit_value = std::getenv("FAKE_ENGINE_EXIT");
    return exit_value ? number_from("FAKE_ENGINE_EXIT", exit_value) : 0;
}
