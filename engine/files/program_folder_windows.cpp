/*
 * Finds the user's local application data folder and makes the program's folder inside it,
 * reporting a failed step in the returned struct.
 */
#include "engine/files/program_folder_windows.h"

#include <stdexcept>

#include "engine/files/long_path_windows.h"
#include "engine/files/text_windows.h"

ProgramFolder local_program_folder(const char* name) {
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size == 0) return {{}, "%LOCALAPPDATA%", GetLastError()};
    std::wstring base(size, L'\0');
    // size counts the terminator, while this call returns the length without it, so the resize
    // trims the extra character.
    base.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), size));
    std::string path;
    try {
        path = from_wide(base);
    } catch (const std::runtime_error&) {
        return {{}, "%LOCALAPPDATA%", ERROR_NO_UNICODE_TRANSLATION};
    }
    // CreateDirectoryW makes only the last folder of a path, so the parent comes first.
    for (const char* folder : {"Quenfold", name}) {
        path += '\\';
        path += folder;
        // A folder that is there already, or made now.
        if (!CreateDirectoryW(system_path(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return {{}, path, GetLastError()};
    }
    return {path, {}, 0};
}
