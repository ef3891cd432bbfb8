#pragma once

#include <string>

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
