#pragma once

#include <string>

// Why what a conversion made could not be recorded, or its record read (the
// conversion then ran from its start, as it would without one).
struct RecordFailure {
    enum class Step {
        no_folder,           // the state folder could not be made or reached: error says why
        folder_not_private,  // the state folder is another user's, or open to others
        not_written,         // the record could not be written: error says why
    };
    Step step = Step::no_folder;
    std::string path;        // the folder or record concerned
    int error = 0;           // errno (POSIX) or GetLastError() (Windows), 0 for folder_not_private
    std::string error_text;  // the system's message for error
};
