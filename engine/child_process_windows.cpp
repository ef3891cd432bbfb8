#include "engine/child_process.h"

#include "engine/windows_command_line.h"
#include "engine/windows_text.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

}  // namespace

void run_program(const std::vector<std::string>& argv) {
    if (argv.empty()) throw std::runtime_error("No program was given to run.");

    const std::wstring program = to_wide(argv[0]);
    // CreateProcessW may write into the command line, so it gets its own buffer.
    std::wstring command_line = to_wide(join_windows_command_line(argv));

    // A console engine started from a GUI program gets a console window of its
    // own. It is created hidden rather than suppressed with CREATE_NO_WINDOW,
    // so the child's console and standard handles stay as they would otherwise.
    STARTUPINFOW startup_info{};
    startup_info.cb = sizeof startup_info;
    startup_info.dwFlags = STARTF_USESHOWWINDOW;
    startup_info.wShowWindow = SW_HIDE;

    PROCESS_INFORMATION process_info{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup_info, &process_info))
        throw std::runtime_error("Could not start " + argv[0] + ": " + system_message(GetLastError()));
    const UniqueHandle process(process_info.hProcess);
    const UniqueHandle thread(process_info.hThread);

    if (WaitForSingleObject(process.get(), INFINITE) == WAIT_FAILED)
        throw std::runtime_error("Could not wait for " + describe_command(argv) + ": " +
                                 system_message(GetLastError()));

    DWORD exit_code = 0;
    if (!GetExitCodeProcess(process.get(), &exit_code))
        throw std::runtime_error("Could not read the exit status of " + describe_command(argv) + ": " +
                                 system_message(GetLastError()));
    if (exit_code != 0)
        throw std::runtime_error("Command " + describe_command(argv) + " returned exit status " +
                                 std::to_string(exit_code) + ".");
}
