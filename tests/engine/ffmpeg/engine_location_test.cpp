/*
 * Checks how the FFmpeg program is chosen, searched for and made runnable. The choice between a
 * packaged engine and a locator is tested with a fake locator that notes whether it was called,
 * and the search with temporary folders holding good and bad candidates. Making a file executable
 * is judged by its mode afterwards. That no needless write takes place is shown where writing must
 * fail: on a read-only mount in a child process or, failing that, on files of another owner.
 * Failures are compared by their full message, so a change of wording needs a change here.
 */
#include "engine/ffmpeg/engine_location.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "engine/files/system_facts.h"
#include "helpers/test_support.h"

namespace {

using namespace test_support;

// The mode is replaced, not added to: the file ends as 0700 whatever the umask was.
void make_executable_file(const fs::path& path) {
    write_file(path, "#!/bin/sh\n");
    fs::permissions(path, fs::perms::owner_all);
}

// A locator that remembers whether it was asked.
struct RecordingLocator {
    std::string answer;
    // A pointer, so that the const call can set it and a copy of the locator still reports to the
    // test's own variable, which must outlive it.
    bool* asked;
    std::string operator()() const {
        *asked = true;
        return answer;
    }
};

TEST(ResolveFfmpegPath, PackagedBuildUsesItsOwnEngineWithoutAskingTheLocator) {
    for (const bool engine_is_directory : {false, true}) {
        SCOPED_TRACE(engine_is_directory ? "directory" : "file");
        TempDirectory build;
        // Only existence counts: a directory of that name is found too.
        if (engine_is_directory)
            fs::create_directory(build / "ffmpeg.exe");
        else
            write_file(build / "ffmpeg.exe", "");
        bool asked = false;
        // The locator's answer differs from the packaged path, so a wrong choice shows in the
        // result as well as in asked.
        const EngineSources sources{true, build.path().string(), RecordingLocator{"/usr/bin/ffmpeg", &asked}};
        EXPECT_EQ(resolve_ffmpeg_path(sources), (build / "ffmpeg.exe").string());
        EXPECT_FALSE(asked);
    }
}

TEST(ResolveFfmpegPath, FallsBackToTheLocatorWhenThePackagedEngineIsAbsentOrTheBuildIsNotPackaged) {
    TempDirectory without_engine;
    TempDirectory with_engine;
    write_file(with_engine / "ffmpeg.exe", "");
    // The second row has an engine in its folder but is not packaged, which shows that the file
    // alone does not decide. The folder is held by reference and must outlive the table.
    const struct {
        bool packaged;
        const TempDirectory& build;
    } cases[] = {{true, without_engine}, {false, with_engine}};
    for (const auto& c : cases) {
        bool asked = false;
        const EngineSources sources{c.packaged, c.build.path().string(), RecordingLocator{"/opt/ff/ffmpeg", &asked}};
        EXPECT_EQ(resolve_ffmpeg_path(sources), "/opt/ff/ffmpeg");
        EXPECT_TRUE(asked);
    }
}

TEST(ResolveFfmpegPath, TheLocatorsFailurePassesOutUnchanged) {
    // The return type is written out because a lambda that only throws would be deduced to return
    // void.
    const EngineSources sources{false, "", []() -> std::string { throw std::runtime_error("no engine here"); }};
    try {
        resolve_ffmpeg_path(sources);
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "no engine here");
    }
}

TEST(LocateProgram, TakesTheFirstExecutableRegularFileOnThePathThenTheFallbacks) {
    TempDirectory dirs;
    for (const char* name : {"not-executable", "is-directory", "first", "second", "fallback"})
        fs::create_directory(dirs / name);
    write_file(dirs / "not-executable/ffmpeg", "");
    fs::permissions(dirs / "not-executable/ffmpeg", fs::perms::owner_read | fs::perms::owner_write);
    // Directories normally carry execute bits, so a check of permissions alone would accept this
    // one; it must also be a regular file.
    fs::create_directory(dirs / "is-directory/ffmpeg");
    make_executable_file(dirs / "first/ffmpeg");
    make_executable_file(dirs / "second/ffmpeg");
    make_executable_file(dirs / "fallback/ffmpeg");
    const auto dir = [&](const char* name) { return (dirs / name).string(); };

    // Empty entries are skipped rather than read as the working directory.
    const auto search_path =
        "::" + dir("not-executable") + ":" + dir("is-directory") + "::" + dir("first") + ":" + dir("second");
    EXPECT_EQ(locate_program("ffmpeg", search_path, {dir("fallback")}), dir("first") + "/ffmpeg");
    // Nothing on the path fits here, and the first fallback holds a file that cannot be executed,
    // so fallbacks must pass the same checks as path entries.
    EXPECT_EQ(locate_program("ffmpeg", dir("is-directory"), {dir("not-executable"), dir("fallback")}),
              dir("fallback") + "/ffmpeg");
}

TEST(LocateProgram, NamesWhereItLookedWhenNothingIsFound) {
    TempDirectory empty;
    try {
        // The message says PATH without listing its entries, but names each fallback in the order
        // given.
        locate_program("ffmpeg", empty.path().string(), {"/nowhere/bin", "/also/nowhere"});
        FAIL() << "found something";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "ffmpeg was not found in PATH, /nowhere/bin, /also/nowhere");
    }
}

fs::perms mode_of(const fs::path& path) {
    return fs::status(path).permissions();
}

TEST(EnsureOwnerExecutable, AddsOnlyTheOwnerExecuteBit) {
    TempDirectory dir;
    const auto engine = dir / "ffmpeg";
    write_file(engine, "");
    // This is 0644 with the set-group-ID bit, 02644, and must become 02744. The extra bit shows
    // that those above 0777 survive and that group and others gain no execute right.
    const auto before = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                        fs::perms::others_read | fs::perms::set_gid;
    fs::permissions(engine, before);
    ensure_owner_executable(engine.string());
    EXPECT_EQ(mode_of(engine), before | fs::perms::owner_exec);
}

TEST(EnsureOwnerExecutable, AMissingEngineFailsWithTheSystemsMessage) {
    try {
        ensure_owner_executable("/nonexistent/ffmpeg");
        FAIL() << "no failure";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "Cannot read the mode of /nonexistent/ffmpeg: No such file or directory");
    }
}

// The outcome of ensure_owner_executable on path, as "ok" or its message.
std::string try_ensure(const std::string& path) {
    // Failures become text because this also runs in the forked child below, where an escaping
    // exception would unwind into a second copy of the test run.
    try {
        ensure_owner_executable(path);
        return "ok";
    } catch (const std::exception& failure) {
        return failure.what();
    }
}

// Runs body in a child process where dir is mounted read-only, and returns what
// body wrote to its pipe. Needs the right to make mount namespaces (root in CI).
std::optional<std::string> in_read_only_mount(const fs::path& dir, std::string (*body)(const fs::path&)) {
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    // A child is needed because unshare changes the mounts of the calling process; the test itself
    // must still be able to write to dir and remove it.
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        std::string report;
        // The order matters. The new namespace comes first, then its mounts are made private so
        // that nothing spreads back to the system. Binding dir onto itself makes it a mount point,
        // and only a further remount makes that read-only, as Linux ignores the read-only flag on
        // the first bind.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            _exit(3);
        report = body(dir);
        (void)!write(channel[1], report.data(), report.size());
        // Leaves without exit handlers or flushing stdio buffers copied from the parent, which
        // could repeat its output.
        _exit(0);
    }
    // Without this the parent would hold a write end itself, and the loop below would never see
    // the end of the pipe.
    close(channel[1]);
    std::string report;
    char buffer[512];
    // Read to the end before waiting: a child blocked on a full pipe could not exit, and both
    // would wait for ever.
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A refused mount ends the child with 3, so the caller gets no value and can choose another
    // way.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return report;
}

TEST(EnsureOwnerExecutable, WritesTheModeOnlyWhenTheBitIsMissing) {
    TempDirectory dir;
    write_file(dir / "runnable", "");
    fs::permissions(dir / "runnable", fs::perms::owner_all);
    write_file(dir / "not-runnable", "");
    fs::permissions(dir / "not-runnable", fs::perms::owner_read | fs::perms::owner_write);

    std::string runnable, not_runnable;
    if (const auto report = in_read_only_mount(dir.path(), [](const fs::path& d) {
            return try_ensure((d / "runnable").string()) + "\n" + try_ensure((d / "not-runnable").string());
        })) {
        // The first line belongs to the runnable file and the rest to the other, in the order in
        // which the child tried them.
        const auto split = report->find('\n');
        runnable = report->substr(0, split);
        not_runnable = report->substr(split + 1);
        // This failure proves that the mount does refuse writes; without it, "ok" for the runnable
        // file would say nothing.
        EXPECT_EQ(not_runnable,
                  "Cannot make executable " + (dir / "not-runnable").string() + ": Read-only file system");
    } else if (geteuid() != 0) {
        // Without mount namespaces: files owned by root, which we may not chmod.
        runnable = try_ensure("/bin/sh");
        // This file normally has no execute bit, so a write is attempted, and the system refuses
        // it to a user who is not the owner.
        not_runnable = try_ensure("/etc/passwd");
        EXPECT_EQ(not_runnable, "Cannot make executable /etc/passwd: Operation not permitted");
    } else {
        // Root without the right to mount cannot use the fallback: its chmod would succeed and
        // really change /etc/passwd.
        GTEST_SKIP() << "neither a mount namespace nor an unprivileged user is available";
    }
    // A write would have failed the same way; none was made because none was needed.
    EXPECT_EQ(runnable, "ok");
}

}  // namespace
