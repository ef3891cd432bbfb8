#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// What a source looked like at one moment: enough to tell afterwards that it
// was truncated, appended to, rewritten or replaced by another file meanwhile.
struct SourceSnapshot {
    bool readable = false;  // whether its size and modification time could be read
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};

    bool operator==(const SourceSnapshot&) const = default;
};

// The file at path (UTF-8) now, following links.
SourceSnapshot snapshot_source(const std::string& path);
