#include "engine/files/replaced_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "engine/files/error_text_posix.h"

namespace {

FileError file_error(int error) {
    return {error, error_text(error)};
}

}  // namespace

std::optional<FileError> replace_file(const std::string& path, std::string_view bytes) {
    const std::string written = path + ".new";
    // O_NOFOLLOW: a link left under the new file's name is not written through.
    const int fd = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd == -1) return file_error(errno);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(written.c_str());
            return file_error(error);
        }
        done += static_cast<std::size_t>(count);
    }
    // Without the flush, a power cut after the rename may leave the name
    // pointing at a file whose bytes never reached the disk.
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        ::unlink(written.c_str());
        return file_error(error);
    }
    if (::close(fd) != 0 || ::rename(written.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(written.c_str());
        return file_error(error);
    }
    return std::nullopt;
}
