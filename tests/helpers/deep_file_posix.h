#pragma once

// A path longer than the system allows, for tests of what fails on one (POSIX only).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

// A file below base whose path is longer than the system lets a path be: made,
// and removed again, one directory at a time, relative to the one above.
class DeepFile {
public:
    DeepFile(const fs::path& base, std::size_t longer_than) : top(base / component), file(base.string()) {
        int dir = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        while (file.size() <= longer_than) {
            if (mkdirat(dir, component.c_str(), 0755) != 0) throw std::runtime_error("mkdirat failed");
            const int inner = openat(dir, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(dir);
            dir = inner;
            file += "/" + component;
            ++depth;
        }
        const int fd = openat(dir, "clip.mkv", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd == -1 || write(fd, "source", 6) != 6) throw std::runtime_error("cannot write the deep file");
        close(fd);
        close(dir);
        file += "/clip.mkv";
    }
    ~DeepFile() {
        std::vector<int> dirs = {open(top.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
        for (std::size_t i = 0; i < depth; ++i)
            dirs.push_back(openat(dirs.back(), component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        unlinkat(dirs.back(), "clip.mkv", 0);
        for (std::size_t i = depth; i > 0; --i) {
            close(dirs[i]);
            unlinkat(dirs[i - 1], component.c_str(), AT_REMOVEDIR);
        }
        close(dirs[0]);
    }
    DeepFile(const DeepFile&) = delete;
    DeepFile& operator=(const DeepFile&) = delete;

    const std::string& path() const { return file; }

private:
    const std::string component = std::string(200, 'd');
    fs::path top;
    std::size_t depth = 0;
    std::string file;
};

}  // namespace test_support
