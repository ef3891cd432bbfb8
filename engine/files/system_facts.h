#pragma once

#include <optional>
#include <string>

// The few facts about the running system that the engine needs. One file per
// system implements them; paths are UTF-8 on every system.

// Whether anything (file, directory, ...) exists at path, following links, and
// whether it is a directory, or why the system cannot tell (a link loop, a name
// too long, a folder that may not be searched): error is then its errno (POSIX)
// or GetLastError() (Windows).
struct PathLookup {
    bool exists = false;
    bool is_folder = false;
    int error = 0;
    std::string error_text;  // the system's message for error
};
PathLookup look_up_path(const std::string& path);

// look_up_path's answer; throws std::runtime_error with "<path>: " and the
// system's reason when the system cannot tell.
bool path_exists(const std::string& path);

// What tells the folder at path apart from every other on the running system,
// however the path is spelt: "device D inode I" on POSIX, "volume V file F" on
// Windows. nullopt when the system cannot say (nothing there, no way in).
std::optional<std::string> folder_identity(const std::string& path);

// The same of a file: it stays with the file through a rename and changes
// when another file takes its name.
inline std::optional<std::string> file_identity(const std::string& path) {
    return folder_identity(path);
}

// Whether path names a regular file that this process may execute.
bool is_executable_file(const std::string& path);

// The full path of the running program.
std::string running_executable_path();

// The value of the PATH environment variable, "" when unset; on Windows without
// the entries that have no UTF-8 form.
std::string path_variable();

// The separator between entries of PATH.
char path_list_separator();

// Adds the owner-execute bit to the file's mode when it is missing, keeping every
// other bit. Throws std::runtime_error with the system's message when the mode
// cannot be read, or cannot be written while a write is needed.
void ensure_owner_executable(const std::string& path);

// Throws std::runtime_error, in plain words, when the program at path cannot be
// started at all where it is: on Windows, from a path longer than the system
// starts programs by (wine's limit; Windows 10 takes the long form).
void ensure_startable(const std::string& path);
