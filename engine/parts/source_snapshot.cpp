/*
 * Reads a file's size and modification time for a later comparison.
 */
#include "engine/parts/source_snapshot.h"

#include <system_error>

#include "engine/files/utf8_path.h"

SourceSnapshot snapshot_source(const std::string& path) {
    const auto file = utf8_path(path);
    SourceSnapshot snapshot;
    std::error_code size_error, time_error;
    snapshot.size = std::filesystem::file_size(file, size_error);
    snapshot.modified = std::filesystem::last_write_time(file, time_error);
    // A half-read snapshot is dropped whole, so two unreadable ones compare equal.
    if (size_error || time_error) return {};
    snapshot.readable = true;
    return snapshot;
}
