#include "engine/parts/lock_file.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/files/error_text_posix.h"

namespace {

LockFailure lock_failure(LockFailure::Step step, const std::string& path, int error) {
    return {step, path, error, error == 0 ? std::string() : error_text(error)};
}

// $XDG_RUNTIME_DIR is the user's own and lives as long as the session; a
// relative one is ignored, since it would name a folder under wherever the
// program happened to be started.
std::string folder_path() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return std::string(runtime) + "/quenfold";
    const char* temporary = std::getenv("TMPDIR");
    const std::string base = temporary && temporary[0] == '/' ? temporary : "/tmp";
    return base + "/quenfold-" + std::to_string(geteuid());
}

}  // namespace

LockFolder lock_folder() {
    const auto path = folder_path();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return {{}, lock_failure(LockFailure::Step::no_folder, path, errno)};
    // lstat: a link there, made by someone else in a shared temporary folder,
    // is no folder of ours.
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) return {{}, lock_failure(LockFailure::Step::no_folder, path, errno)};
    if (!S_ISDIR(facts.st_mode)) return {{}, lock_failure(LockFailure::Step::no_folder, path, ENOTDIR)};
    if (facts.st_uid != geteuid() || (facts.st_mode & 077) != 0)
        return {{}, lock_failure(LockFailure::Step::folder_not_private, path, 0)};
    return {path, std::nullopt};
}

LockFile::~LockFile() {
    if (file != no_inherited_file) ::close(static_cast<int>(file));
}

// flock, not fcntl's record locks: those belong to the process and would end
// with this program, while flock's belongs to the open file, which the FFmpeg
// that inherits the descriptor keeps open. Close-on-exec, so that only the
// FFmpeg it is handed to inherits it.
LockFile::Attempt LockFile::try_lock() {
    if (file == no_inherited_file) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd == -1) {
            why = lock_failure(LockFailure::Step::no_file, path, errno);
            return Attempt::failed;
        }
        file = fd;
    }
    if (::flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0) return Attempt::taken;
    if (errno == EWOULDBLOCK || errno == EINTR) return Attempt::busy;
    why = lock_failure(LockFailure::Step::no_lock, path, errno);
    return Attempt::failed;
}
