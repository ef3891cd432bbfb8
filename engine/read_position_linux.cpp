#include "engine/read_position.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "engine/file_descriptor_posix.h"

// Sampled twice a second while FFmpeg needs every processor, so the common path
// is a single read: the child's /proc/PID/fdinfo/N is kept open once the
// descriptor is found, and it names the file it describes, so that no path has
// to be looked up again.

namespace {

// The mount and inode of a descriptor's file, in the kernel's own numbering.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// What /proc/PID/fdinfo/N says of the descriptor N holds now.
struct DescriptorInfo {
    std::uint64_t offset = 0;
    std::optional<FileIdentity> file;  // Linux 5.14 and later; nullopt before
};

std::optional<std::uint64_t> field(const char* text, const char* name) {
    const char* at = std::strstr(text, name);
    if (!at) return std::nullopt;
    const char* digits = at + std::strlen(name);
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits, &end, 10);
    if (end == digits) return std::nullopt;
    return value;
}

std::optional<DescriptorInfo> read_info(int info) {
    char text[1024];
    const ssize_t size = ::pread(info, text, sizeof text - 1, 0);
    if (size <= 0) return std::nullopt;
    text[size] = '\0';
    const auto offset = field(text, "pos:");
    if (!offset) return std::nullopt;
    DescriptorInfo found{*offset, std::nullopt};
    const auto mount = field(text, "\nmnt_id:"), inode = field(text, "\nino:");
    if (mount && inode) found.file.emplace(*mount, *inode);
    return found;
}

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

struct CloseDirectory {
    void operator()(DIR* entries) const { closedir(entries); }
};

std::int64_t find_descriptor(ChildId child, const SourceFile& file) {
    const std::string directory = "/proc/" + std::to_string(child) + "/fd";
    const std::unique_ptr<DIR, CloseDirectory> entries(opendir(directory.c_str()));
    if (!entries) return -1;
    while (const dirent* entry = readdir(entries.get())) {
        char* end = nullptr;
        const long long descriptor = std::strtoll(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        if (descriptor_holds(child, descriptor, file)) return descriptor;
    }
    return -1;
}

}  // namespace

// The open /proc/PID/fdinfo/N of the descriptor found, and the file it held then.
struct ReadPosition::Opened {
    explicit Opened(int info_fd) : info(info_fd) {}

    FileDescriptor info;
    std::optional<FileIdentity> file;
};

void ReadPosition::CloseOpened::operator()(Opened* opened) const {
    std::default_delete<Opened>()(opened);
}

std::optional<std::uint64_t> ReadPosition::bytes_read() {
    if (opened) {
        // The number may have been closed and given to another file since; a
        // kernel that does not name the file is asked through the link instead.
        const auto info = read_info(opened->info.get());
        if (info && info->file == opened->file && (info->file || descriptor_holds(child, descriptor, file)))
            return info->offset;
        opened.reset();
    }
    descriptor = find_descriptor(child, file);
    if (descriptor < 0) return std::nullopt;
    const std::string path = "/proc/" + std::to_string(child) + "/fdinfo/" + std::to_string(descriptor);
    const int info_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (info_fd < 0) return std::nullopt;
    auto found = std::make_unique<Opened>(info_fd);
    // Read between two looks at the link that both find the file: what it names
    // is that file, and identifies it from here on.
    const auto info = read_info(found->info.get());
    if (!info || !descriptor_holds(child, descriptor, file)) return std::nullopt;
    found->file = info->file;
    opened.reset(found.release());
    return info->offset;
}
