#include "engine/process/child_process.h"

#include "engine/files/long_path_windows.h"
#include "engine/files/text_windows.h"
#include "engine/files/windows_handle.h"
#include "engine/process/output_tail.h"
#include "engine/process/windows_command_line.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Only the handles meant for one child may be inheritable while it is created,
// and only for that moment, or a program started meanwhile by other code (one
// that inherits all it can) would hold this child's pipe open and the read
// would wait for it too. The error mode the child inherits is set for the same
// short moment.
std::mutex child_creation;

class InheritableWhileLocked {
public:
    explicit InheritableWhileLocked(const std::vector<HANDLE>& chosen) : handles(chosen) {
        for (const HANDLE handle : handles) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    ~InheritableWhileLocked() {
        for (const HANDLE handle : handles) SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
    }
    InheritableWhileLocked(const InheritableWhileLocked&) = delete;
    InheritableWhileLocked& operator=(const InheritableWhileLocked&) = delete;

private:
    const std::vector<HANDLE>& handles;
};

// The list of the only handles a child inherits, whatever else of this process
// is inheritable at the time (a standard handle a shell passed on, say).
class InheritedHandleList {
public:
    explicit InheritedHandleList(std::vector<HANDLE> chosen) : handles(std::move(chosen)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize(size);
        if (!InitializeProcThreadAttributeList(list(), 1, 0, &size))
            throw std::runtime_error("Could not prepare the handles of a program: " + last_error_message());
        if (!UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                       handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
            const std::string reason = last_error_message();
            DeleteProcThreadAttributeList(list());
            throw std::runtime_error("Could not prepare the handles of a program: " + reason);
        }
    }
    ~InheritedHandleList() { DeleteProcThreadAttributeList(list()); }
    InheritedHandleList(const InheritedHandleList&) = delete;
    InheritedHandleList& operator=(const InheritedHandleList&) = delete;

    LPPROC_THREAD_ATTRIBUTE_LIST list() { return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data()); }
    const std::vector<HANDLE>& listed() const { return handles; }

private:
    std::vector<HANDLE> handles;         // the list points into this
    std::vector<unsigned char> storage;  // aligned as operator new aligns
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

// A child that runs until it was waited for. Should the run unwind before that
// (a handler that threw, no memory), the child is ended and waited for here:
// left alone it would go on writing parts nobody checks.
class StartedChild {
public:
    explicit StartedChild(HANDLE process) : handle(process) {}
    ~StartedChild() {
        if (!handle) return;
        TerminateProcess(handle, ERROR_PROCESS_ABORTED);
        WaitForSingleObject(handle, INFINITE);
    }
    StartedChild(const StartedChild&) = delete;
    StartedChild& operator=(const StartedChild&) = delete;

    // Waits for the child's end; false with GetLastError() set when the wait
    // failed, after which the child is no longer this one's to end.
    bool wait() {
        const HANDLE process = handle;
        handle = nullptr;
        return WaitForSingleObject(process, INFINITE) != WAIT_FAILED;
    }

private:
    HANDLE handle;
};

// The end of a child that is asked to stop: "q" on its standard input, which
// FFmpeg polls and answers by closing its part as a whole file, then
// TerminateProcess once stop_grace has passed. The one runs on the thread that
// requests the stop (one byte into an empty pipe never waits), the other on a
// timer of the system's pool; the process handle holds the process object, so
// neither can reach another process.
class Stopping {
public:
    Stopping(HANDLE child, HANDLE child_input) : process(child), input(child_input) {}
    ~Stopping() { finish(); }
    Stopping(const Stopping&) = delete;
    Stopping& operator=(const Stopping&) = delete;

    // Any thread, at most once, while the child's handles are open.
    void ask() noexcept {
        DWORD written = 0;
        WriteFile(input, "q", 1, &written, nullptr);
        asked = true;
        const auto grace = std::chrono::duration_cast<std::chrono::milliseconds>(stop_grace).count();
        if (!CreateTimerQueueTimer(&timer, nullptr, &force_end, this, static_cast<DWORD>(grace), 0, WT_EXECUTEONLYONCE))
            timer = nullptr;
    }

    // Once no request can come any more: waits for a forced end that has begun.
    void finish() {
        if (timer) DeleteTimerQueueTimer(nullptr, timer, INVALID_HANDLE_VALUE);
        timer = nullptr;
    }

    bool was_asked() const { return asked; }
    bool was_killed() const { return killed; }

private:
    static void CALLBACK force_end(void* self, BOOLEAN) {
        auto& stopping = *static_cast<Stopping*>(self);
        // Fails for a child that has ended meanwhile, which is then not one killed.
        if (TerminateProcess(stopping.process, ERROR_PROCESS_ABORTED)) stopping.killed = true;
    }

    const HANDLE process;
    const HANDLE input;
    HANDLE timer = nullptr;
    std::atomic<bool> asked = false;
    std::atomic<bool> killed = false;
};

// Reads the pipe to its end, which comes when the child and anything it started
// have closed it, so the child never blocks on a full pipe. What is read is
// written on to the program's own standard error until a write fails.
std::string drain(HANDLE pipe, const std::vector<std::string>& argv, const OutputHandler& on_output) {
    OutputTail tail(quoted_texts(argv));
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
void set_ending(ProgramOutcome& outcome, DWORD exit_code) {
    if (exit_code >= 0xC0000000 && exit_code <= 0xCFFFFFFF) {
        outcome.ending = ProgramOutcome::Ending::crashed;
        outcome.exception_code = exit_code;
    } else {
        outcome.ending = ProgramOutcome::Ending::exited;
        outcome.exit_status = static_cast<int>(exit_code);
    }
}

}  // namespace

ProgramOutcome run_program(const std::vector<std::string>& argv, const StartedHandler& on_started,
                           const OutputHandler& on_output, const std::stop_token& stop, InheritedFile also_inherited) {
    if (argv.empty()) throw std::runtime_error("No program was given to run.");

    const std::wstring program = startable_path(argv[0]);
    const std::wstring working_directory = startable_working_directory();
    ProgramOutcome outcome;
    outcome.arguments = argv;
    outcome.command_line = join_windows_command_line(argv);
    // CreateProcessW may write into the command line, so it gets its own buffer.
    std::wstring command_line = to_wide(outcome.command_line);
    const auto refused = [&outcome] {
        outcome.ending = ProgramOutcome::Ending::not_started;
        outcome.start_error = static_cast<int>(GetLastError());
        outcome.start_error_text = system_message(static_cast<DWORD>(outcome.start_error));
        return outcome;
    };

    HANDLE read_end = nullptr, write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, nullptr, 0)) return refused();
    const UniqueHandle pipe_read(read_end);
    UniqueHandle pipe_write(write_end);
    // Standard input is a pipe of this run's own, never the program's: FFmpeg
    // polls a pipe for keys without waiting on it, and the only key it ever
    // holds is the "q" of a stop.
    HANDLE input_read = nullptr, input_write = nullptr;
    if (!CreatePipe(&input_read, &input_write, nullptr, 0)) return refused();
    UniqueHandle child_input(input_read);
    const UniqueHandle keys(input_write);
    // The null device serves as standard output, which must be a handle that
    // works: a window program's own may be none at all.
    UniqueHandle null_device(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    if (null_device.get() == INVALID_HANDLE_VALUE) return refused();
    std::vector<HANDLE> handles = {child_input.get(), null_device.get(), pipe_write.get()};
    if (also_inherited != no_inherited_file) handles.push_back(reinterpret_cast<HANDLE>(also_inherited));
    InheritedHandleList inherited(std::move(handles));

    // A console engine started from a GUI program gets a console window of its
    // own. It is created hidden rather than suppressed with CREATE_NO_WINDOW,
    // so the child's console stays as it would otherwise.
    STARTUPINFOEXW startup_info{};
    startup_info.StartupInfo.cb = sizeof startup_info;
    startup_info.StartupInfo.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup_info.StartupInfo.wShowWindow = SW_HIDE;
    startup_info.StartupInfo.hStdInput = child_input.get();
    startup_info.StartupInfo.hStdOutput = null_device.get();
    startup_info.StartupInfo.hStdError = pipe_write.get();
    startup_info.lpAttributeList = inherited.list();

    PROCESS_INFORMATION process_info{};
    {
        const std::lock_guard lock(child_creation);
        const InheritableWhileLocked inheritable(inherited.listed());
        const NoCrashDialogs no_dialogs;
        if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                            nullptr, working_directory.empty() ? nullptr : working_directory.c_str(),
                            &startup_info.StartupInfo, &process_info))
            return refused();
    }
    const UniqueHandle process(process_info.hProcess);
    const UniqueHandle thread(process_info.hThread);
    StartedChild child(process.get());
    pipe_write.reset();
    null_device.reset();
    child_input.reset();
    if (on_started) on_started(static_cast<long long>(process_info.dwProcessId));

    Stopping stopping(process.get(), keys.get());
    {
        // Gone before the handles it uses; it runs at once if stop was
        // requested already.
        const std::stop_callback ask_on_stop(stop, [&stopping]() noexcept { stopping.ask(); });
        outcome.last_lines = drain(pipe_read.get(), argv, on_output);
        if (!child.wait())
            throw std::runtime_error("Could not wait for " + outcome.command_line + ": " + last_error_message());
    }
    stopping.finish();
    outcome.stop_asked = stopping.was_asked();
    outcome.ended_by_force = stopping.was_killed();
    DWORD exit_code = 0;
    if (!GetExitCodeProcess(process.get(), &exit_code))
        throw std::runtime_error("Could not read the exit status of " + outcome.command_line + ": " +
                                 last_error_message());
    set_ending(outcome, exit_code);
    return outcome;
}
