/*
 * Takes a path's device and inode from stat, which follows links, and fills in a size only for a
 * regular file.
 */
#include "engine/read_position.h"

#include <sys/stat.h>

std::optional<SourceFile> identify_file(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    SourceFile file{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), std::nullopt};
    if (S_ISREG(info.st_mode)) file.size = static_cast<std::uint64_t>(info.st_size);
    return file;
}
