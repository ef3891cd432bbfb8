#pragma once

#include <cstdint>
#include <string>
#include <vector>

// mingw-w64's <windows.h> makes exception_code a macro (see engine/files/text_windows.h),
// which would rename the member below where <windows.h> came first.
#undef exception_code

// What happened to one run of a program, as the system tells it. Nothing here is
// worded for a user: app/ turns it into sentences.
struct ProgramOutcome {
    enum class Ending {
        not_started,  // the system refused to start it: start_error says why
        exited,       // it ended on its own with exit_status (0 is success)
        signalled,    // POSIX: ended by signal_number
        crashed,      // Windows: ended by the system exception exception_code
    };
    Ending ending = Ending::not_started;
    int exit_status = 0;  // Windows: the 32-bit exit code, read as std::uint32_t
    int signal_number = 0;
    std::string signal_text;  // the system's description of signal_number ("Killed")
    std::uint32_t exception_code = 0;
    int start_error = 0;                 // errno (POSIX) or GetLastError() (Windows) of a refused start
    std::string start_error_text;        // the system's own message for start_error
    std::vector<std::string> arguments;  // the argument vector, the program first
    std::string command_line;            // the command as the system was given it (Windows: CreateProcessW's line)
    std::string last_lines;              // the child's last lines worth showing (see OutputTail)
    bool stop_asked = false;             // it was asked to stop before it ended (SIGTERM; Windows: "q")
    bool ended_by_force = false;         // it had not ended in time after that, and was killed

    bool succeeded() const { return ending == Ending::exited && exit_status == 0; }
};
