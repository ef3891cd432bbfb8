#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// mingw-w64's <windows.h> makes exception_code a macro (see text_windows.h),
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

// Why a conversion's parts could not be locked against the other running copies
// of the program (the conversion then ran unguarded, as it would without them).
struct LockFailure {
    enum class Step {
        no_folder,           // the lock folder could not be made or reached: error says why
        folder_not_private,  // the lock folder is another user's, or open to others
        no_file,             // the lock file could not be opened: error says why
        no_lock,             // the file system cannot lock the file: error says why
    };
    Step step = Step::no_folder;
    std::string path;        // the folder or file concerned
    int error = 0;           // errno (POSIX) or GetLastError() (Windows), 0 for folder_not_private
    std::string error_text;  // the system's message for error
};

// What happened to one conversion of a source into its parts.
struct ConversionOutcome {
    enum class Result {
        finished,           // FFmpeg succeeded and every part it wrote is whole
        source_missing,     // nothing at the source path when its turn came: FFmpeg not started
        source_unreadable,  // the system could not tell whether the source exists: system_error says why
        engine_failed,      // FFmpeg did not start, or did not end with status 0: see program
        part_not_whole,     // FFmpeg reported success, but a part it wrote is not a whole MP4
        no_parts,           // FFmpeg reported success, but wrote no part 000
        stopped,            // a stop was asked for: before FFmpeg started, or of FFmpeg as it ran
    };
    Result result = Result::finished;
    std::string source;                      // the source path as it was handed over
    ProgramOutcome program;                  // the FFmpeg run, when one was started or tried
    int system_error = 0;                    // errno / GetLastError() for source_unreadable
    std::string system_error_text;           // the system's message for it
    std::string defective_part;              // part_not_whole: the part's path
    std::string defect;                      // part_not_whole: what is wrong with it (mp4_defect's words)
    std::vector<std::string> parts_removed;  // parts this run wrote that were not whole, removed after a failure
    std::vector<std::string> parts_kept;     // parts this run wrote that are whole, kept after a failure
    bool source_changed = false;          // the source's size or modification time differed at the end from the start
    bool source_empty = false;            // the source held no bytes when FFmpeg was started
    bool source_is_folder = false;        // the source was a folder when FFmpeg was started
    std::optional<LockFailure> unlocked;  // the parts were not locked against other copies: why

    bool succeeded() const { return result == Result::finished; }
    // Whether FFmpeg ran: false for a conversion stopped or refused before it started.
    bool engine_started() const { return program.ending != ProgramOutcome::Ending::not_started; }
};
