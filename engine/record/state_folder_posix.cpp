#include "engine/record/state_folder.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/files/error_text_posix.h"

namespace {

RecordFailure folder_failure(RecordFailure::Step step, const std::string& path, int error) {
    return {step, path, error, error == 0 ? std::string() : error_text(error)};
}

// A relative $XDG_STATE_HOME or $HOME would name a folder under wherever the
// program happened to be started, so it is ignored.
std::string base_path() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') return state;
    std::string home;
    if (const char* variable = std::getenv("HOME")) home = variable;
    if (home.empty() || home[0] != '/') {
        // The thread-safe look-up: conversions run on workers.
        passwd user{};
        passwd* found = nullptr;
        std::vector<char> buffer(16384);
        home =
            ::getpwuid_r(::geteuid(), &user, buffer.data(), buffer.size(), &found) == 0 && found ? found->pw_dir : "";
    }
    if (home.empty() || home[0] != '/') return "";
    return home + "/.local/state";
}

// Makes each missing folder on the way, private (0700), as XDG's rules for
// base directories ask of the state folder's.
bool make_folders(const std::string& path) {
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
        if (::mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

StateFolder state_folder() {
    const auto base = base_path();
    if (base.empty()) return {{}, folder_failure(RecordFailure::Step::no_folder, "~/.local/state", ENOENT)};
    const auto path = base + "/quenfold";
    if (!make_folders(path)) return {{}, folder_failure(RecordFailure::Step::no_folder, path, errno)};
    // lstat: a link there is no folder of ours.
    struct stat facts {};
    if (::lstat(path.c_str(), &facts) != 0) return {{}, folder_failure(RecordFailure::Step::no_folder, path, errno)};
    if (!S_ISDIR(facts.st_mode)) return {{}, folder_failure(RecordFailure::Step::no_folder, path, ENOTDIR)};
    if (facts.st_uid != ::geteuid() || (facts.st_mode & 077) != 0)
        return {{}, folder_failure(RecordFailure::Step::folder_not_private, path, 0)};
    if (::access(path.c_str(), W_OK | X_OK) != 0)
        return {{}, folder_failure(RecordFailure::Step::no_folder, path, errno)};
    return {path, std::nullopt};
}
