#pragma once

#include <optional>
#include <string>

#include "engine/parts/lock_failure.h"
#include "engine/process/child_process.h"

// A file that the running copies of the program lock, one holder at a time,
// with a lock that lasts while any process that inherited its descriptor
// (Windows: its handle) lives. One file per system implements it.

// The folder of this user's lock files, made when missing, outside every folder
// of the user's own files: on POSIX $XDG_RUNTIME_DIR/quenfold, or quenfold-<uid>
// in the temporary folder where that is unset; on Windows Quenfold\Locks in the
// local application data folder. The temporary folder is shared, so a folder
// there that another user owns or may enter is refused.
struct LockFolder {
    std::string path;                    // "" when there is none
    std::optional<LockFailure> failure;  // why there is none
};
LockFolder lock_folder();

class LockFile {
public:
    enum class Attempt { taken, busy, failed };

    explicit LockFile(std::string file_path) : path(std::move(file_path)) {}
    ~LockFile();
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Takes the lock if no process holds it; failed when it cannot be taken at
    // all here, and failure() says why.
    Attempt try_lock();
    const LockFailure& failure() const { return why; }
    // Once taken: what a child must inherit to hold the lock while it runs.
    InheritedFile inheritable() const { return file; }

private:
    std::string path;
    LockFailure why;
    InheritedFile file = no_inherited_file;
};
