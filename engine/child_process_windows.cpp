#include "engine/child_process.h"

#include "engine/output_tail.h"
#include "engine/text_windows.h"
#include "engine/windows_command_line.h"
#include "engine/windows_handle.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Only the handles meant for one child may be inheritable while it is created,
// or a child that another worker starts at that moment would hold this child's
// pipe open and the read would wait for it too. The error mode the child
// inherits is set for the same short moment.
std::mutex child_creation;

class InheritableWhileLocked {
public:
    InheritableWhileLocked(HANDLE first, HANDLE second) : handles{first, second} {
        for (const HANDLE handle : handles) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    ~InheritableWhileLocked() {
        for (const HANDLE handle : handles) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
    InheritableWhileLocked(const InheritableWhileLocked&) = delete;
    InheritableWhileLocked& operator=(const InheritableWhileLocked&) = delete;

private:
    HANDLE handles[2];
};

// A crashing engine must end, not wait behind a dialog nobody sees on a worker.
class NoCrashDialogs {
public:
    NoCrashDialogs() : old_mode(GetErrorMode()) {
        SetErrorMode(old_mode | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    }
    ~NoCrashDialogs() { SetErrorMode(old_mode); }
    NoCrashDialogs(const NoCrashDialogs&) = delete;
    NoCrashDialogs& operator=(const NoCrashDialogs&) = delete;

private:
    UINT old_mode;
};

std::runtime_error start_failure(const std::string& program) {
    return std::runtime_error("Could not start " + program + ": " + last_error_message());
}

// Reads the pipe to its end, which comes when the child and anything it started
// have closed it, so the child never blocks on a full pipe. What is read is
// written on to the program's own standard error until a write fails.
std::string drain(HANDLE pipe, const OutputHandler& on_output) {
    OutputTail tail;
    const HANDLE error_output = GetStdHandle(STD_ERROR_HANDLE);
    bool forwarding = error_output && error_output != INVALID_HANDLE_VALUE;
    char buffer[16 * 1024];
    DWORD length = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &length, nullptr) && length > 0) {
        for (DWORD done = 0, written = 0; forwarding && done < length; done += written)
            forwarding = WriteFile(error_output, buffer + done, length - done, &written, nullptr) && written > 0;
        const std::string_view bytes(buffer, length);
        tail.add(bytes);
        if (on_output) on_output(bytes);
    }
    return tail.summary();
}

// System exception codes (NTSTATUS errors, 0xC0000000 to 0xCFFFFFFF) are how a
// crashed process ends; an exit status such as -1 lies above that range.
std::string outcome_of(DWORD exit_code) {
    if (exit_code >= 0xC0000000 && exit_code <= 0xCFFFFFFF) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exit_code));
        return std::string("crashed with exception code ") + code;
    }
    return "returned exit status " + std::to_string(exit_code);
}

}  // namespace

std::string run_program(const std::vector<std::string>& argv, const StartedHandler& on_started,
                        const OutputHandler& on_output) {
    if (argv.empty()) throw std::runtime_error("No program was given to run.");

    const std::wstring program = to_wide(argv[0]);
    // CreateProcessW may write into the command line, so it gets its own buffer.
    std::wstring command_line = to_wide(join_windows_command_line(argv));

    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) throw start_failure(argv[0]);
    const UniqueHandle pipe_read(read_end);
    UniqueHandle pipe_write(write_end);
    UniqueHandle null_input(
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    if (null_input.get() == INVALID_HANDLE_VALUE) throw start_failure(argv[0]);

    // A console engine started from a GUI program gets a console window of its
    // own. It is created hidden rather than suppressed with CREATE_NO_WINDOW,
    // so the child's console stays as it would otherwise.
    STARTUPINFOW startup_info{};
    startup_info.cb = sizeof startup_info;
    startup_info.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup_info.wShowWindow = SW_HIDE;
    startup_info.hStdInput = null_input.get();
    startup_info.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup_info.hStdError = pipe_write.get();

    PROCESS_INFORMATION process_info{};
    {
        const std::lock_guard lock(child_creation);
        const InheritableWhileLocked inheritable(null_input.get(), pipe_write.get());
        const NoCrashDialogs no_dialogs;
        if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &startup_info, &process_info))
            throw start_failure(argv[0]);
    }
    const UniqueHandle process(process_info.hProcess);
    const UniqueHandle thread(process_info.hThread);
    pipe_write.reset();
    null_input.reset();
    if (on_started) on_started(static_cast<long long>(process_info.dwProcessId));

    std::string last_lines = drain(pipe_read.get(), on_output);

    if (WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED)
        throw std::runtime_error("Could not wait for " + describe_command(argv) + ": " + last_error_message());

    DWORD exit_code = 0;
    if (!GetExitCodeProcess(process.get(), &exit_code))
        throw std::runtime_error("Could not read the exit status of " + describe_command(argv) + ": " +
                                 last_error_message());
    if (exit_code != 0) throw std::runtime_error(command_failure(argv, outcome_of(exit_code), last_lines));
    return last_lines;
}
