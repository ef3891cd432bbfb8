#pragma once

#include <optional>
#include <string>
#include <string_view>

// Why a file could not be written or read whole.
struct FileError {
    int error = 0;           // errno (POSIX) or GetLastError() (Windows)
    std::string error_text;  // the system's message for it
};

// Puts bytes at path (UTF-8) so that a crash or a power cut while it is written
// leaves either the file that was there or the new one, never a torn one: the
// bytes go to a new file beside it, which is flushed to the disk and then
// renamed over it. The file is the user's alone (POSIX mode 0600). One file per
// system implements it.
std::optional<FileError> replace_file(const std::string& path, std::string_view bytes);
