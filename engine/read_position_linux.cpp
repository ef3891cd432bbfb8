#include "engine/read_position.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Closer {
    void operator()(DIR* entries) const { closedir(entries); }
    void operator()(FILE* file) const { std::fclose(file); }
};

bool same_file(const struct stat& info, const SourceFile& file) {
    return static_cast<std::uint64_t>(info.st_dev) == file.device &&
           static_cast<std::uint64_t>(info.st_ino) == file.inode;
}

// /proc/PID/fd/N is a link that stat follows to the open file itself, even when
// the file has been renamed or deleted since.
bool descriptor_holds(ChildId child, std::int64_t descriptor, const SourceFile& file) {
    const std::string link = "/proc/" + std::to_string(child) + "/fd/" + std::to_string(descriptor);
    struct stat info {};
    return ::stat(link.c_str(), &info) == 0 && same_file(info, file);
}

std::int64_t find_descriptor(ChildId child, const SourceFile& file) {
    const std::string directory = "/proc/" + std::to_string(child) + "/fd";
    const std::unique_ptr<DIR, Closer> entries(opendir(directory.c_str()));
    if (!entries) return -1;
    while (const dirent* entry = readdir(entries.get())) {
        char* end = nullptr;
        const long long descriptor = std::strtoll(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        if (descriptor_holds(child, descriptor, file)) return descriptor;
    }
    return -1;
}

// The "pos:" line of /proc/PID/fdinfo/N: the descriptor's file offset.
std::optional<std::uint64_t> descriptor_offset(ChildId child, std::int64_t descriptor) {
    const std::string path = "/proc/" + std::to_string(child) + "/fdinfo/" + std::to_string(descriptor);
    const std::unique_ptr<FILE, Closer> info(std::fopen(path.c_str(), "re"));
    if (!info) return std::nullopt;
    unsigned long long offset = 0;
    if (std::fscanf(info.get(), "pos: %llu", &offset) != 1) return std::nullopt;
    return offset;
}

}  // namespace

std::optional<std::uint64_t> ReadPosition::bytes_read() {
    // The descriptor was checked before its offset was read; were it closed and
    // its number reused in between, the next call looks afresh.
    if (descriptor < 0 || !descriptor_holds(child, descriptor, file)) descriptor = find_descriptor(child, file);
    if (descriptor < 0) return std::nullopt;
    return descriptor_offset(child, descriptor);
}
