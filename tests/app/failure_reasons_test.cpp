/*
 * Checks that FFmpeg's own error output is turned into a sentence a user can act on. Each case
 * makes a source file in a temporary folder, runs the real FFmpeg on it with the program's
 * arguments, and compares the exit status and the reason with the expected ones. Conditions such
 * as a full or read-only disk are set up by a shell script that runs just before FFmpeg in its own
 * mount namespace. The file must be made before the run, because the script and FFmpeg both work
 * on what is already there.
 */
#include "app/failure_reasons.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/ffmpeg/engine_location.h"
#include "engine/ffmpeg/ffmpeg_command.h"
#include "engine/parts/output_names.h"
#include "engine/process/child_process.h"
#include "engine/process/output_tail.h"
#include "helpers/process_capture_posix.h"
#include "helpers/test_support.h"
#include "helpers/test_video.h"

namespace {

using test_support::fs::path;

// Turns one argument into a word for the wrapper scripts, by describing a command that consists of
// that argument alone. Paths go through it before they are joined into shell text.
std::string word(const std::string& text) {
    return describe_command({text});
}

// Looked up once, when the globals are set up, and shared by make_file and convert, so the test
// files are made by the same FFmpeg that is tested.
const std::string ffmpeg = locate_ffmpeg();

// Bytes that are the same on every run, so FFmpeg reads them the same way.
std::string noise(std::size_t size) {
    // The seed is fixed, and the C++ standard fixes the sequence mt19937 gives for a seed. A
    // random seed could now and then produce bytes that FFmpeg takes for another format, and the
    // message would change.
    std::mt19937 generator(23);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
    return bytes;
}

// Makes a media file with FFmpeg. The options land between the common flags and the path, so they
// may name inputs as well as output settings; the path must stay last to be taken as the output.
// The -y lets FFmpeg overwrite without asking, as a question would find nobody to answer it.
void make_file(const path& file, const std::vector<std::string>& options) {
    std::vector<std::string> command = {ffmpeg, "-v", "error", "-y"};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(file.string());
    test_support::capture_output(command);
}

// What one run gave. The reason is empty when the lines match no known failure, and last_lines is
// kept so that a failed check can show what FFmpeg said.
struct Run {
    int status;
    std::optional<std::string> reason;
    std::string last_lines;
};

// Runs the real FFmpeg with the program's own arguments on source, inside
// wrapper (a shell script that ends with exec "$@"), and reads the reason from
// the lines the program would show.
Run convert(const path& source, const std::string& wrapper = {}, bool empty = false) {
    const auto names = output_names(source.string());
    // Kept apart from command, which may gain a wrapper in front: the tail below needs the names
    // as FFmpeg was given them, not the words of the shell script.
    auto argv = ffmpeg_arguments(ffmpeg, source.string(), names.output_pattern);
    auto command = argv;
    // The mount namespace is private, so mounts made by the script do not reach the rest of the
    // system and vanish when the run ends. The word sh after the script becomes $0, which leaves
    // the FFmpeg command as "$@". A wrapper that itself ends in exec, as the setpriv ones do,
    // never reaches the exec added here.
    if (!wrapper.empty())
        command.insert(command.begin(), {"unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                         wrapper + "\nexec \"$@\"", "sh"});
    const auto captured = test_support::run_captured(command, true);
    // The tail is told which texts of the command FFmpeg may quote, so that a name holding line
    // breaks or message words can be recognised as a name.
    OutputTail tail(quoted_texts(argv));
    tail.add(captured.output);
    const auto lines = tail.summary();
    return {captured.status, failure_reason(lines, source.string(), names.output_pattern, empty), lines};
}

constexpr const char* not_a_video =
    "This file is not a video that FFmpeg can read, or it is damaged: cut short, or not completely copied or "
    "downloaded.";
constexpr const char* disk_full =
    "The disk is full. Free some space on it, or copy the file to a disk with room, and drop it again.";

TEST(FailureReason, WhatRealFFmpegSaysIsToldInPlainWords) {
    // The test is skipped as a whole, not case by case, when it does not run as root.
    if (geteuid() != 0) GTEST_SKIP() << "mounts and another user need root";
    test_support::TempDirectory folder;
    const auto video = folder / "good.mkv";
    test_support::make_test_video(video, 2);
    const auto in = [&](const std::string& name) { return (folder / name).string(); };

    // The name lengths are chosen around the 255 bytes that common Linux file systems allow. With
    // 245 letters the source name has 249 bytes and fits, but adding _part000.mp4 to the letters
    // gives 257 and does not. With 300 letters the source itself cannot exist, so its make step
    // does nothing.
    const struct {
        const char* what;
        std::string file;
        std::function<void(const path&)> make;
        std::string wrapper;  // run before FFmpeg, in a private mount namespace
        bool empty;
        int status;
        std::optional<std::string> reason;
    } cases[] = {
        {"an empty file",
         "empty.mp4",
         [](const path& p) { test_support::write_file(p, ""); },
         {},
         true,
         1,
         "The file is empty (0 bytes): it may not have finished copying or downloading."},
        {"an MP4 cut short",
         "cut.mp4",
         [&](const path& p) {
             // A whole MP4 is made first and then cut to its first 3000 bytes. FFmpeg writes the
             // index of an MP4 at the end by default, so the cut loses it.
             make_file(p, {"-i", video.string(), "-c", "copy"});
             test_support::write_file(p, test_support::read_file(p).substr(0, 3000));
         },
         {},
         false,
         1,
         not_a_video},
        {"random bytes named .mp4",
         "noise.mp4",
         [](const path& p) { test_support::write_file(p, noise(5000)); },
         {},
         false,
         1,
         not_a_video},
        {"random bytes of no known kind",
         "noise.qqq",
         [](const path& p) { test_support::write_file(p, noise(5000)); },
         {},
         false,
         1,
         not_a_video},
        {"a folder",
         "folder.mp4",
         [](const path& p) { test_support::fs::create_directory(p); },
         {},
         false,
         1,
         "This is a folder, not a video file."},
        {"a file gone before FFmpeg opened it",
         "gone.mp4",
         [](const path&) {},
         {},
         false,
         1,
         "The file was not there when FFmpeg opened it: it was moved, renamed or deleted."},
        {"sound with a cover picture",
         "song.mp3",
         [&](const path& p) {
             // The attached_pic flag is what marks the PNG as a cover instead of a video stream.
             // The sine source has no end of its own, so -t 1 bounds the song.
             const auto cover = folder / "cover.png";
             make_file(cover, {"-f", "lavfi", "-i", "testsrc=s=64x64", "-frames:v", "1"});
             make_file(p, {"-f", "lavfi", "-i", "sine", "-i", cover.string(), "-t", "1", "-map", "0", "-map", "1",
                           "-c:v", "png", "-disposition:v", "attached_pic"});
         },
         {},
         false,
         1,
         "This file has no video: its only picture is a still cover image, as music files carry."},
        {"only subtitles",
         "words.srt",
         [](const path& p) { test_support::write_file(p, "1\n00:00:01,000 --> 00:00:02,000\nhello\n"); },
         {},
         false,
         1,
         "This file holds no picture or sound that FFmpeg can convert."},
        // FFmpeg converts sound alone into parts without a picture, and says nothing went wrong.
        {"sound alone",
         "tone.m4a",
         [](const path& p) {
             make_file(p, {"-f", "lavfi", "-i", "sine", "-t", "1"});
         },
         {},
         false,
         0,
         std::nullopt},
        {"a read-only folder", "ro/clip.mkv",
         [&](const path& p) {
             // Folder and clip must be there before the run, since the script then makes the
             // folder read-only. It binds the folder onto itself first, because a mount can be
             // made read-only but a plain folder cannot.
             test_support::fs::create_directory(p.parent_path());
             test_support::fs::copy_file(video, p);
         },
         "mount --bind " + word(in("ro")) + " " + word(in("ro")) + " && mount -o remount,bind,ro " + word(in("ro")),
         false, 1,
         "The parts cannot be written in this folder: the disk is read-only. Copy the file to a folder you can "
         "write to, and drop it from there."},
        {"a folder of another user", "theirs/clip.mkv",
         [&](const path& p) {
             // The folder belongs to root, so user 65534 can read the clip but not write parts
             // beside it. The chmod in the script lets that user pass through the temporary folder
             // above.
             test_support::fs::create_directory(p.parent_path());
             test_support::fs::copy_file(video, p);
         },
         "chmod 755 " + word(folder.path().string()) +
             " && cd / && exec setpriv --reuid=65534 --regid=65534 "
             "--clear-groups \"$@\"",
         false, 1,
         "The parts cannot be written in this folder: permission denied. Copy the file to a folder you can write "
         "to, and drop it from there."},
        {"a file of another user", "private/clip.mkv",
         [&](const path& p) {
             test_support::fs::create_directory(p.parent_path());
             test_support::fs::copy_file(video, p);
             // With read and write for the owner alone, and root as the owner, user 65534 is
             // refused when FFmpeg opens the source, before any part is tried.
             test_support::fs::permissions(p,
                                           test_support::fs::perms::owner_read | test_support::fs::perms::owner_write);
         },
         "chmod 755 " + word(folder.path().string()) +
             " && cd / && exec setpriv --reuid=65534 --regid=65534 "
             "--clear-groups \"$@\"",
         false, 1, "This file cannot be read: the system denied access to it."},
        {"a full disk from the start", "full/clip.mkv",
         [&](const path& p) { test_support::fs::create_directory(p.parent_path()); },
         "mount -t tmpfs -o size=4k none " + word(in("full")) + " && cp " + word(video.string()) + " " +
             word(in("full/clip.mkv")) + " 2>/dev/null; head -c 8192 /dev/zero > " + word(in("full/fill")) +
             " 2>/dev/null; true",
         false, 1, disk_full},
        // FFmpeg 5.1 returns 0 when the end of a part does not fit, yet says why.
        {"a disk that fills while writing", "filling/clip.mkv",
         [&](const path& p) { test_support::fs::create_directory(p.parent_path()); },
         "mount -t tmpfs -o size=32k none " + word(in("filling")) + " && cp " + word(video.string()) + " " +
             word(in("filling/clip.mkv")),
         false, 0, disk_full},
        {"part names too long for the file system",
         std::string(245, 'n') + ".mkv",
         [&](const path& p) { test_support::fs::copy_file(video, p); },
         {},
         false,
         1,
         "The parts' names would be too long for this disk. Give the file a shorter name, or move it to a folder "
         "with a shorter path, and drop it again."},
        {"a name longer than the file system allows",
         std::string(300, 'n') + ".mkv",
         [](const path&) {},
         {},
         false,
         1,
         "The file's name or path is too long for the system. Give it a shorter name, or move it to a folder with "
         "a shorter path, and drop it again."},
        // A name is a name: the line that quotes it stays one line and its words are not FFmpeg's.
        {"a name that holds a message of its own",
         "x\nError: No space left on device\ny.mp4",
         [](const path& p) { test_support::write_file(p, noise(5000)); },
         {},
         false,
         1,
         not_a_video},
        {"a name with bytes FFmpeg's log writes as \"?\"",
         "x\x1b\nError: No space left on device\n\x07y.mp4",
         [](const path& p) { test_support::write_file(p, noise(5000)); },
         {},
         false,
         1,
         not_a_video},
        {"a name that ends like a message",
         "No space left on device.mp4",
         [](const path& p) { test_support::write_file(p, noise(5000)); },
         {},
         false,
         1,
         not_a_video},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto source = folder / c.file;
        // For the two full-disk cases this makes just the folder: the script mounts a tmpfs over
        // it, which would hide a clip put there earlier, so the script copies the clip itself. The
        // 4k disk is then topped up with 8192 zero bytes, more than it can hold, to leave no room.
        c.make(source);
        const auto run = convert(source, c.wrapper, c.empty);
        SCOPED_TRACE("FFmpeg's lines:\n" + run.last_lines);
        // Status and reason are checked apart because neither follows from the other: the disk
        // that fills while writing gives status 0 with a reason, and sound alone gives status 0
        // with none.
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.reason, c.reason);
    }
}

}  // namespace
