#include "engine/parts/lock_file.h"

#include "engine/files/long_path_windows.h"
#include "engine/files/text_windows.h"

namespace {

LockFailure lock_failure(LockFailure::Step step, const std::string& path, DWORD error) {
    return {step, path, static_cast<int>(error), system_message(error)};
}

// A folder that is there already, or made now.
bool make_folder(const std::string& path) {
    return CreateDirectoryW(system_path(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

// The local application data folder is the user's own and not roamed to other
// machines, whose programs a lock here could not tell apart anyway.
LockFolder lock_folder() {
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size == 0) return {{}, lock_failure(LockFailure::Step::no_folder, "%LOCALAPPDATA%", GetLastError())};
    std::wstring base(size, L'\0');
    base.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), size));
    std::string path;
    try {
        path = from_wide(base);
    } catch (const std::runtime_error&) {
        return {{}, lock_failure(LockFailure::Step::no_folder, "%LOCALAPPDATA%", ERROR_NO_UNICODE_TRANSLATION)};
    }
    for (const char* folder : {"\\Quenfold", "\\Locks"}) {
        path += folder;
        if (!make_folder(path)) return {{}, lock_failure(LockFailure::Step::no_folder, path, GetLastError())};
    }
    return {path, std::nullopt};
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
