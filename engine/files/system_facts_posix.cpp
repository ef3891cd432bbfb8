#include "engine/files/system_facts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/files/error_text_posix.h"

#ifdef __APPLE__
#include <mach-o/dyld.h>
#endif

namespace {

std::runtime_error system_error(const std::string& what, const std::string& path, int error) {
    return std::runtime_error(what + " " + path + ": " + error_text(error));
}

}  // namespace

PathLookup look_up_path(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return {true, S_ISDIR(info.st_mode), 0, {}};
    // Only these say that nothing is there; a link loop, a name too long or a
    // folder on the way that may not be searched leave it open.
    if (errno == ENOENT || errno == ENOTDIR) return {};
    const int error = errno;
    return {false, false, error, error_text(error)};
}

bool path_exists(const std::string& path) {
    const auto lookup = look_up_path(path);
    if (lookup.error != 0) throw std::runtime_error(path + ": " + lookup.error_text);
    return lookup.exists;
}

std::optional<std::string> folder_identity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return "device " + std::to_string(info.st_dev) + " inode " + std::to_string(info.st_ino);
}

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string running_executable_path() {
#ifdef __APPLE__
    uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> buffer(size);
    if (_NSGetExecutablePath(buffer.data(), &size) != 0) throw std::runtime_error("Cannot find the running program");
    return buffer.data();
#else
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) throw system_error("Cannot read", "/proc/self/exe", errno);
        if (static_cast<size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
#endif
}

std::string path_variable() {
    const char* value = std::getenv("PATH");
    return value ? value : "";
}

char path_list_separator() {
    return ':';
}

void ensure_owner_executable(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw system_error("Cannot read the mode of", path, errno);
    // Writing the mode when the bit is already there would fail for every user who
    // does not own the file, such as a system-wide engine owned by root.
    if (info.st_mode & S_IXUSR) return;
    if (::chmod(path.c_str(), (info.st_mode & 07777) | S_IXUSR) != 0)
        throw system_error("Cannot make executable", path, errno);
}

// A path the system can name is one it can start a program by.
void ensure_startable(const std::string&) {}
