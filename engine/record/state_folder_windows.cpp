#include "engine/record/state_folder.h"

#include <stdexcept>

#include "engine/files/long_path_windows.h"
#include "engine/files/text_windows.h"

namespace {

RecordFailure folder_failure(const std::string& path, DWORD error) {
    return {RecordFailure::Step::no_folder, path, static_cast<int>(error), system_message(error)};
}

bool make_folder(const std::string& path) {
    return CreateDirectoryW(system_path(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

// The local application data folder is the user's own and not roamed to other
// machines, where the records' paths and file identities would name nothing.
StateFolder state_folder() {
    const DWORD size = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size == 0) return {{}, folder_failure("%LOCALAPPDATA%", GetLastError())};
    std::wstring base(size, L'\0');
    base.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), size));
    std::string path;
    try {
        path = from_wide(base);
    } catch (const std::runtime_error&) {
        return {{}, folder_failure("%LOCALAPPDATA%", ERROR_NO_UNICODE_TRANSLATION)};
    }
    for (const char* folder : {"\\Quenfold", "\\State"}) {
        path += folder;
        if (!make_folder(path)) return {{}, folder_failure(path, GetLastError())};
    }
    return {path, std::nullopt};
}
