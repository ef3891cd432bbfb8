#include "engine/system_facts.h"

#include <stdexcept>
#include <vector>

#include "engine/text_windows.h"
#include "engine/windows_handle.h"

PathLookup look_up_path(const std::string& path) {
    if (GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES) return {true, 0, {}};
    const DWORD error = GetLastError();
    // Only these say that nothing is there; a file that another program holds
    // open without sharing does exist.
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return {false, 0, {}};
        case ERROR_SHARING_VIOLATION:
            return {true, 0, {}};
        default:
            return {false, static_cast<int>(error), system_message(error)};
    }
}

bool path_exists(const std::string& path) {
    const auto lookup = look_up_path(path);
    if (lookup.error != 0) throw std::runtime_error(path + ": " + lookup.error_text);
    return lookup.exists;
}

std::optional<std::string> folder_identity(const std::string& path) {
    std::wstring wide;
    try {
        wide = to_wide(path);
    } catch (const std::runtime_error&) {
        return std::nullopt;  // no folder has a name that is not UTF-8
    }
    // A folder opens only with FILE_FLAG_BACKUP_SEMANTICS; asking for no access
    // at all, and sharing everything, works where reading it would be refused
    // and disturbs no other program.
    const UniqueHandle folder(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (folder.get() == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(folder.get(), &information)) return std::nullopt;
    const auto index = (static_cast<unsigned long long>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return "volume " + std::to_string(information.dwVolumeSerialNumber) + " file " + std::to_string(index);
}

bool is_executable_file(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string running_executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) throw std::runtime_error("Cannot find the running program: " + last_error_message());
        if (length < buffer.size()) return from_wide(std::wstring(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string path_variable() {
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return "";
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(L"PATH", value.data(), size));
    return from_wide(value);
}

char path_list_separator() {
    return ';';
}

// Windows decides what may run by the file's name, not by mode bits.
void ensure_owner_executable(const std::string&) {}
