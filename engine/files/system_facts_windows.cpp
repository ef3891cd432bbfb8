#include "engine/files/system_facts.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "engine/files/long_path_windows.h"
#include "engine/files/text_windows.h"
#include "engine/files/windows_handle.h"

PathLookup look_up_path(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) return {true, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0, 0, {}};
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
            return {};
        case ERROR_SHARING_VIOLATION:
            return {true, false, 0, {}};
        default:
            return {false, false, static_cast<int>(error), system_message(error)};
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
        wide = system_path(path);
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
    const DWORD attributes = GetFileAttributesW(system_path(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The program's name may be longer than MAX_PATH, and may come in the "\\?\"
// form when it was started by that name.
std::string running_executable_path() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) throw std::runtime_error("Cannot find the running program: " + last_error_message());
        if (length < buffer.size()) return from_wide(without_long_prefix(std::wstring_view(buffer.data(), length)));
        buffer.resize(buffer.size() * 2);
    }
}

// A directory of PATH whose name is not valid UTF-16 cannot hold the engine
// this program can name, so it is left out rather than spoiling the others.
std::string path_variable() {
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return "";
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(L"PATH", value.data(), size));
    std::string usable;
    for (std::size_t start = 0; start <= value.size();) {
        const auto end = std::min(value.find(L';', start), value.size());
        try {
            const auto entry = from_wide(std::wstring_view(value).substr(start, end - start));
            if (!entry.empty()) usable += (usable.empty() ? "" : ";") + entry;
        } catch (const std::runtime_error&) {
            // Left out, as the comment above says.
        }
        start = end + 1;
    }
    return usable;
}

char path_list_separator() {
    return ';';
}

// Windows decides what may run by the file's name, not by mode bits.
void ensure_owner_executable(const std::string&) {}

// Only a path past the old limit needs the trial: the program is started
// suspended and ended at once, so none of it runs.
void ensure_startable(const std::string& path) {
    if (!in_long_form(system_path(path))) return;
    const std::wstring program = startable_path(path);
    std::wstring command_line = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    const std::wstring working_directory = startable_working_directory();
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                        working_directory.empty() ? nullptr : working_directory.c_str(), &startup, &started))
        throw std::runtime_error(path + " cannot be started: its path of " + std::to_string(to_wide(path).size()) +
                                 " characters is longer than the system starts programs by (" + last_error_message() +
                                 "); move its folder to a shorter path");
    TerminateProcess(started.hProcess, 0);
    WaitForSingleObject(started.hProcess, INFINITE);
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
}
