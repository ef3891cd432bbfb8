#include "engine/parts/lock_file.h"

#include "engine/files/long_path_windows.h"
#include "engine/files/program_folder_windows.h"
#include "engine/files/text_windows.h"

namespace {

LockFailure lock_failure(LockFailure::Step step, const std::string& path, DWORD error) {
    return {step, path, static_cast<int>(error), system_message(error)};
}

}  // namespace

LockFolder lock_folder() {
    const auto folder = local_program_folder("Locks");
    if (folder.path.empty()) return {{}, lock_failure(LockFailure::Step::no_folder, folder.failed_path, folder.error)};
    return {folder.path, std::nullopt};
}

LockFile::~LockFile() {
    if (file != no_inherited_file) CloseHandle(reinterpret_cast<HANDLE>(file));
}

// Opened without sharing: no other open of the file succeeds while any handle to
// this open lives, the one FFmpeg inherits included. LockFileEx would not do, as
// the system lifts a process's byte-range locks when that process closes its
// handle or ends, whoever else still holds one. Not inheritable: run_program
// hands it to the one child meant to have it.
LockFile::Attempt LockFile::try_lock() {
    const HANDLE handle = CreateFileW(system_path(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        file = reinterpret_cast<InheritedFile>(handle);
        return Attempt::taken;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return Attempt::busy;
    why = lock_failure(LockFailure::Step::no_file, path, error);
    return Attempt::failed;
}
