#include "engine/files/replaced_file.h"

#include <stdexcept>

#include "engine/files/long_path_windows.h"
#include "engine/files/text_windows.h"
#include "engine/files/windows_handle.h"

namespace {

FileError file_error(DWORD error) {
    return {static_cast<int>(error), system_message(error)};
}

}  // namespace

// The local application data folder is the user's own, so the file takes the
// folder's access rights rather than rights of its own.
std::optional<FileError> replace_file(const std::string& path, std::string_view bytes) {
    std::wstring target, written;
    try {
        target = system_path(path);
        written = system_path(path + ".new");
    } catch (const std::runtime_error&) {
        return file_error(ERROR_NO_UNICODE_TRANSLATION);
    }
    {
        const UniqueHandle file(
            CreateFileW(written.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) return file_error(GetLastError());
        DWORD count = 0;
        // Without the flush, a power cut after the rename may leave the name
        // pointing at a file whose bytes never reached the disk.
        if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &count, nullptr) ||
            count != bytes.size() || !FlushFileBuffers(file.get())) {
            const DWORD error = GetLastError();
            DeleteFileW(written.c_str());
            return file_error(error);
        }
    }
    if (!MoveFileExW(written.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        DeleteFileW(written.c_str());
        return file_error(error);
    }
    return std::nullopt;
}
