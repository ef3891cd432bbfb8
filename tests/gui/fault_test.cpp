// Faults of the world around a conversion, through the whole program: each must
// end in an error box for its file, the batch must go on with the next file,
// and no source may change.

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/conversion_job.h"
#include "engine/ffmpeg/engine_location.h"
#include "engine/ffmpeg/ffmpeg_command.h"
#include "engine/parts/output_names.h"
#include "engine/process/child_process.h"
#include "engine/record/state_folder.h"
#include "gui/app_session.h"
#include "helpers/deep_file_posix.h"
#include "helpers/process_capture_posix.h"
#include "helpers/test_support.h"
#include "helpers/test_video.h"

namespace {

using namespace test_support;

const std::string done = "Done! Ready for more.";

// A small real source: test pattern and tone, 5 frames a second.
void make_source(const fs::path& path, int seconds) {
    make_test_video(path, seconds, "testsrc=s=64x48:r=5");
}

// text as one word of a shell script, quoted as the engine's failure messages quote it.
std::string shell_word(const std::string& text) {
    return describe_command({text});
}

// A checksum of each file's contents, to tell whether any of them changed.
std::vector<std::size_t> checksums(const std::vector<fs::path>& files) {
    std::vector<std::size_t> sums;
    sums.reserve(files.size());
    for (const auto& file : files) sums.push_back(std::hash<std::string>{}(read_file(file)));
    return sums;
}

// path as the process sees it from inside its own mount namespace.
fs::path as_seen_by(pid_t pid, const fs::path& path) {
    return fs::path("/proc") / std::to_string(pid) / "root" / path.relative_path();
}

void expect_success(const MessageBoxView& box, const std::string& filename) {
    EXPECT_EQ(box.title, "Success");
    EXPECT_EQ(box.text, "Finished: " + filename);
    EXPECT_EQ(box.icon, "information");
}

// The real FFmpeg behind a front of the test's: each run appends its process id
// to `started`, waits while `hold` exists and runs the shell lines of `prelude`
// (which see the program's arguments) before it becomes FFmpeg, with `options`
// in front of the program's arguments.
struct GatedEngine {
    TempDirectory bin;
    fs::path started = bin / "started";
    fs::path hold = bin / "hold";

    explicit GatedEngine(const std::string& options = "", const std::string& prelude = "") {
        std::string script = "#!/bin/sh\n";
        // The look at the source before each conversion is neither counted nor held.
        script += "[ \"$1\" != -hide_banner ] || exec " + shell_word(locate_ffmpeg()) + " \"$@\"\n";
        script += "echo $$ >> " + shell_word(started.string()) + "\n";
        script += "while [ -e " + shell_word(hold.string()) + " ]; do /bin/sleep 0.02; done\n";
        script += prelude;
        script += "exec " + shell_word(locate_ffmpeg()) + " " + options + " \"$@\"\n";
        write_file(bin / "ffmpeg", script);
        fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    }
    std::vector<std::pair<std::string, std::string>> environment() const { return {{"PATH", bin.path().string()}}; }
    size_t runs() const { return lines_of(started).size(); }
};

// A box's text with the list of parts the program had FFmpeg write, in the
// state folder and named after the parts' key as their lock file is, as
// "PART_LIST": the key comes from the folder's identity, which differs in the
// program's own mount namespace.
std::string list_hidden(const std::string& text) {
    const std::regex list(" -segment_list " + state_folder().path + "/parts-[0-9a-f]{16}\\.parts\\.csv ");
    return std::regex_replace(text, list, " -segment_list PART_LIST ");
}

// The end of the box that tells how engine failed on source: the folder once,
// then the command with the source and the parts by their names (the list of
// parts as list_hidden shows it).
std::string command_lines(const std::string& engine, const fs::path& source) {
    const auto argv = ffmpeg_arguments(engine, source.filename().string(), source.stem().string() + "_part%03d.mp4",
                                       {0, 0, "PART_LIST"});
    return "\n\nIn the folder " + source.parent_path().string() + ":\n" + describe_command(argv) + "\n";
}

// FFmpeg's own choice of status is left open; the sentence is ours.
void expect_exit_status_failure(const MessageBoxView& box, const std::string& engine, const fs::path& source,
                                const std::string& reason) {
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, "error");
    EXPECT_EQ(box.text.rfind("Failed: " + source.filename().string() + "\n" + reason + "\n", 0), 0u) << box.text;
    EXPECT_NE(list_hidden(box.text).find(command_lines(engine, source) + "It returned exit status "), std::string::npos)
        << box.text;
}

// A batch of two: a.mkv on a small disk of its own (a tmpfs in the program's
// mount namespace, holding a copy of a 20-second source), then b.mkv on a
// roomy one. Whatever happens to the first, the second is converted, and
// neither source changes.
struct SmallDiskBatch {
    TempDirectory work;
    fs::path staged = work / "staged.mkv";
    fs::path a = work / "full/a.mkv", b = work / "roomy/b.mkv";

    SmallDiskBatch() {
        fs::create_directory(work / "full");
        fs::create_directory(work / "roomy");
        make_source(staged, 20);
        make_source(b, 1);
    }

    bool a_part_left = false;  // whether a_part000.mp4 was on the small disk after the batch

    // Runs the batch with a disk of size_kib and returns the first file's box.
    MessageBoxView run(std::uintmax_t size_kib) {
        AppOptions options;
        options.mount_setup = "mount -t tmpfs -o size=" + std::to_string(size_kib) + "k quenfold-full " +
                              shell_word((work / "full").string()) + "\ncp " + shell_word(staged.string()) + " " +
                              shell_word(a.string());
        AppSession app(options);
        const auto a_inside = as_seen_by(app.pid(), a);
        EXPECT_TRUE(fs::exists(a_inside));
        const auto before = checksums({staged, b});

        app.drop(AppSession::tcl_list({a.string(), b.string()}));
        const auto boxes = app.take_boxes(2);
        expect_success(boxes[1], "b.mkv");
        EXPECT_TRUE(fs::exists(work / "roomy/b_part000.mp4"));
        EXPECT_EQ(checksums({a_inside, b}), before);
        a_part_left = fs::exists(as_seen_by(app.pid(), work / "full/a_part000.mp4"));
        return boxes[0];
    }
};

TEST(Fault, AFullDiskFailsItsFileAndTheNextFileIsStillConverted) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    SmallDiskBatch batch;
    // Room for the source and a little more, so that the disk fills while the
    // part is being written. (When only the trailer does not fit, FFmpeg 5.1
    // ends with status 0: see the next test.)
    const auto box = batch.run(fs::file_size(batch.staged) / 1024 + 16);
    expect_exit_status_failure(
        box, locate_ffmpeg(), batch.a,
        "The disk is full. Free some space on it, or copy the file to a disk with room, and drop it again.");
    EXPECT_NE(box.text.find("Removed the unfinished part: a_part000.mp4."), std::string::npos) << box.text;
    EXPECT_FALSE(batch.a_part_left) << "the part cut short by the full disk was left";
}

// Page-sized room for the bytes, as a tmpfs counts it.
std::uintmax_t pages_of(std::uintmax_t bytes) {
    return (bytes + 4095) / 4096;
}

// A failure found in the parts: the file's name first, then, on a line of its
// own, what is wrong with them.
void expect_part_failure(const MessageBoxView& box, const fs::path& source, const std::string& line) {
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.icon, "error");
    EXPECT_EQ(box.text.rfind("Failed: " + source.filename().string() + "\n", 0), 0u) << box.text;
    EXPECT_NE(box.text.find("\n" + line), std::string::npos) << box.text;
}

// FFmpeg 5.1 reports "Error writing trailer ...: No space left on device" and
// then ends with status 0, leaving a part that nothing can play.
TEST(Fault, ATrailerThatDoesNotFitFailsItsFileThoughTheEngineEndsWithStatusZero) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    SmallDiskBatch batch;
    // The same conversion with room to spare tells where the trailer (the movie
    // box, written last) begins; the disk gets room for the source and for the
    // part up to there.
    fs::create_directory(batch.work / "measure");
    fs::copy_file(batch.staged, batch.work / "measure/a.mkv");
    OutputGuard guard;
    convert_video(locate_ffmpeg(), (batch.work / "measure/a.mkv").string(), guard);
    const auto measured = read_file(batch.work / "measure/a_part000.mp4");
    const auto trailer_start = measured.rfind("moov") - 4;

    const auto box = batch.run(4 * (pages_of(fs::file_size(batch.staged)) + pages_of(trailer_start)));
    expect_part_failure(box, batch.a, "The part a_part000.mp4 is not whole: ");
    EXPECT_NE(box.text.find("\nRemoved the unfinished part: a_part000.mp4.\n"), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("No space left on device"), std::string::npos) << box.text;
    EXPECT_FALSE(batch.a_part_left) << "the part without its trailer was left";
}

TEST(Fault, AnEngineThatEndsWithStatusZeroWritingNothingFailsAndTheNextFileIsStillConverted) {
    TempDirectory work;
    const auto a = work / "nothing.mkv", b = work / "b.mkv";
    make_source(a, 1);
    make_source(b, 1);
    const auto before = checksums({a, b});
    // The source is the third argument.
    GatedEngine engine("", "case \"$3\" in *nothing.mkv) exit 0;; esac\n");
    AppSession app(AppOptions{engine.environment()});

    app.drop(AppSession::tcl_list({a.string(), b.string()}));
    const auto boxes = app.take_boxes(2);
    expect_part_failure(boxes[0], a, "FFmpeg ended as if it had succeeded, but did not write nothing_part000.mp4.");
    expect_success(boxes[1], "b.mkv");
    EXPECT_EQ(checksums({a, b}), before);
}

// FFmpeg goes on writing into the folder where it now is, and ends with status
// 0; beside the source as it was dropped, there is no part.
TEST(Fault, AFolderMovedAwayDuringItsConversionFailsAndTheNextFileIsStillConverted) {
    TempDirectory work;
    fs::create_directory(work / "folder");
    const auto a = work / "folder/a.mkv", b = work / "b.mkv";
    make_source(a, 3);
    make_source(b, 1);
    const auto before = checksums({a, b});
    GatedEngine engine("-re");
    AppSession app(AppOptions{engine.environment()});

    app.drop(AppSession::tcl_list({a.string(), b.string()}));
    ASSERT_TRUE(wait_until([&] { return fs::exists(work / "folder/a_part000.mp4"); }));
    fs::rename(work / "folder", work / "moved");
    const auto boxes = app.take_boxes(2);
    expect_part_failure(boxes[0], a, "FFmpeg ended as if it had succeeded, but did not write a_part000.mp4.");
    expect_success(boxes[1], "b.mkv");
    EXPECT_EQ(checksums({work / "moved/a.mkv", b}), before);
}

TEST(Fault, ASourceDeletedBeforeItsTurnFailsWithoutStartingTheEngine) {
    TempDirectory work;
    const auto a = work / "a.mkv", b = work / "b.mkv", c = work / "c.mkv";
    for (const auto& source : {a, b, c}) make_source(source, 1);
    const auto before = checksums({a, c});
    GatedEngine engine;
    write_file(engine.hold, "");
    AppSession app(AppOptions{engine.environment()});

    app.drop(AppSession::tcl_list({a.string(), b.string(), c.string()}));
    ASSERT_TRUE(wait_until([&] { return engine.runs() == 1; }));
    fs::remove(b);
    fs::remove(engine.hold);

    const auto boxes = app.take_boxes(3);
    expect_success(boxes[0], "a.mkv");
    EXPECT_EQ(boxes[1].title, "Error");
    EXPECT_EQ(boxes[1].text, "Failed: Dropped file was not found: " + b.string());
    EXPECT_EQ(boxes[1].icon, "error");
    expect_success(boxes[2], "c.mkv");
    EXPECT_EQ(engine.runs(), 2u) << "the engine was started for the missing source";
    EXPECT_TRUE(wait_until([&] { return app.status_text() == done; }));
    EXPECT_EQ(checksums({a, c}), before);
    EXPECT_FALSE(fs::exists(work / "b_part000.mp4"));
}

TEST(Fault, AnEngineKilledInTheMiddleOfAPartFailsItsFileAndTheNextFileIsStillConverted) {
    TempDirectory work;
    const auto a = work / "a.mkv", b = work / "b.mkv";
    make_source(a, 60);
    make_source(b, 1);
    const auto before = checksums({a, b});
    // At the source's own pace (-re), the long source keeps FFmpeg busy for a minute.
    GatedEngine engine("-re");
    AppSession app(AppOptions{engine.environment()});

    app.drop(AppSession::tcl_list({a.string(), b.string()}));
    // The first part is open, and at this pace far from finished.
    ASSERT_TRUE(wait_until([&] { return fs::exists(work / "a_part000.mp4"); }));
    ASSERT_EQ(engine.runs(), 1u);
    const pid_t ffmpeg = std::stoi(lines_of(engine.started).at(0));
    ASSERT_EQ(kill(ffmpeg, SIGKILL), 0);

    const auto boxes = app.take_boxes(2);
    EXPECT_EQ(boxes[0].title, "Error");
    // FFmpeg's last lines follow, here whatever it said last before it died.
    EXPECT_EQ(boxes[0].text.rfind("Failed: a.mkv\nFFmpeg was stopped before it finished (signal 9, Killed). Drop the "
                                  "file again to convert it.\n",
                                  0),
              0u)
        << boxes[0].text;
    EXPECT_TRUE(
        list_hidden(boxes[0].text)
            .ends_with(command_lines((engine.bin / "ffmpeg").string(), a) + "It was killed by signal 9 (Killed)."))
        << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("Removed the unfinished part: a_part000.mp4."), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].icon, "error");
    expect_success(boxes[1], "b.mkv");
    EXPECT_FALSE(fs::exists(work / "a_part000.mp4")) << "the damaged part was left";
    EXPECT_TRUE(fs::exists(work / "b_part000.mp4"));
    EXPECT_EQ(checksums({a, b}), before);
}

// An audio file with a cover picture: FFmpeg opens the part, then gives up on
// the picture, which it cannot put into an MP4 as H.264 of one frame; the
// empty part it leaves is removed, and the box says so.
TEST(Fault, AnAudioFileWithACoverPictureFailsAndLeavesNoEmptyPart) {
    TempDirectory work;
    const auto book = work / "book.mp3", b = work / "b.mkv";
    capture_output({locate_ffmpeg(),
                    "-v",
                    "error",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=d=3",
                    "-f",
                    "lavfi",
                    "-i",
                    "color=c=red:s=64x64:d=1",
                    "-map",
                    "0:a",
                    "-map",
                    "1:v",
                    "-frames:v",
                    "1",
                    "-c:a",
                    "libmp3lame",
                    "-c:v",
                    "mjpeg",
                    "-disposition:v",
                    "attached_pic",
                    book.string()});
    make_source(b, 1);
    const auto before = checksums({book, b});
    AppSession app;

    app.drop(AppSession::tcl_list({book.string(), b.string()}));
    const auto boxes = app.take_boxes(2);
    expect_exit_status_failure(
        boxes[0], locate_ffmpeg(), book,
        "This file has no video: its only picture is a still cover image, as music files carry.");
    EXPECT_NE(boxes[0].text.find("Removed the unfinished part: book_part000.mp4."), std::string::npos) << boxes[0].text;
    EXPECT_FALSE(fs::exists(work / "book_part000.mp4")) << "the empty part was left";
    expect_success(boxes[1], "b.mkv");
    EXPECT_EQ(checksums({book, b}), before);
}

// The source cut to half its length after FFmpeg was started and before it
// reads it, as a download or a copy still being written might be: FFmpeg
// converts what is there and ends with status 0, and the box adds that the
// parts may not match the file.
TEST(Fault, ASourceTruncatedWhileItIsConvertedFinishesWithTheWarning) {
    TempDirectory work;
    const auto a = work / "a.mkv", b = work / "b.mkv";
    make_source(a, 20);
    make_source(b, 1);
    const auto b_before = checksums({b});
    GatedEngine engine(
        "", "case \"$3\" in *a.mkv) /usr/bin/truncate -s " + std::to_string(fs::file_size(a) / 2) + " \"$3\";; esac\n");
    AppSession app(AppOptions{engine.environment()});

    app.drop(AppSession::tcl_list({a.string(), b.string()}));
    const auto boxes = app.take_boxes(2);
    EXPECT_EQ(boxes[0].title, "Success");
    EXPECT_EQ(boxes[0].text, "Finished: a.mkv\nThe file changed while it was converted: the parts may not match it.");
    EXPECT_EQ(boxes[0].icon, "information");
    EXPECT_LT(video_seconds(work / "a_part000.mp4"), 15);
    expect_success(boxes[1], "b.mkv");
    EXPECT_EQ(checksums({b}), b_before);
}

TEST(Fault, AnEngineThatFailsAtOnceFailsEveryFileInTurn) {
    TempDirectory work, bin;
    fs::create_symlink(STAND_IN_ENGINE_PATH, bin / "ffmpeg");
    const auto a = work / "a.mp4", b = work / "b c.mp4";
    write_file(a, "source a");
    write_file(b, "source b");
    const auto log = work / "runs.log";
    AppSession app(AppOptions{{{"PATH", bin.path().string()}, {"STAND_IN_EXIT", "3"}, {"STAND_IN_LOG", log.string()}}});

    app.drop(AppSession::tcl_list({a.string(), b.string()}));
    const auto boxes = app.take_boxes(2);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const auto& source = i == 0 ? a : b;
        SCOPED_TRACE(source);
        EXPECT_EQ(boxes[i].title, "Error");
        EXPECT_EQ(list_hidden(boxes[i].text), "Failed: " + source.filename().string() +
                                                  command_lines((bin / "ffmpeg").string(), source) +
                                                  "It returned exit status 3.");
        EXPECT_EQ(boxes[i].icon, "error");
    }
    EXPECT_EQ(lines_of(log).size(), 2u);
    EXPECT_TRUE(wait_until([&] { return app.status_text() == done; }));
    EXPECT_EQ(read_file(a), "source a");
    EXPECT_EQ(read_file(b), "source b");
}

// The process state letter of /proc/<pid>/stat: "T" for stopped.
char process_state(pid_t pid) {
    const auto line = read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto after_name = line.rfind(") ");
    return after_name == std::string::npos ? '?' : line.at(after_name + 2);
}

// As "quenfold &" typed into a terminal: a shell with job control runs the
// program in a background process group of a pseudo-terminal's session. Were
// FFmpeg to set that terminal up for its keys, the terminal would stop the whole
// group, the program with it.
TEST(Fault, StartedAsABackgroundJobOfATerminalTheProgramKeepsConverting) {
    TempDirectory work;
    const auto a = work / "a.mkv";
    make_source(a, 2);
    AppOptions options;
    const auto job = "set -m; " + shell_word(QUENFOLD_PATH) + " & wait";
    options.command = {"script",   "--quiet", "--return", "--command", "bash --norc --noprofile -c " + shell_word(job),
                       "/dev/null"};
    options.input = "";
    AppSession app(options);
    ASSERT_NE(app.pid(), 0);

    app.drop(AppSession::tcl_list({a.string()}));
    const bool stopped = wait_until([&] { return process_state(app.pid()) == 'T'; }, std::chrono::milliseconds(2000));
    ASSERT_FALSE(stopped) << "the terminal stopped the program";
    expect_success(app.next_box(), "a.mkv");
    EXPECT_NEAR(video_seconds(work / "a_part000.mp4"), 2, 0.5);
}

// FFmpeg stops early and reports success on a "q" it reads from its standard input.
TEST(Fault, AKeyOnTheProgramsStandardInputDoesNotCutAConversionShort) {
    TempDirectory work;
    const auto a = work / "a.mkv";
    make_source(a, 4);
    GatedEngine engine("-re");  // at the source's own pace, so that FFmpeg looks for keys while it works
    AppOptions options{engine.environment()};
    options.input = "q";
    AppSession app(options);

    app.drop(AppSession::tcl_list({a.string()}));
    expect_success(app.next_box(), "a.mkv");
    EXPECT_NEAR(video_seconds(work / "a_part000.mp4"), 4, 0.5);
}

// What the engine writes reaches the program's own standard error unchanged,
// and the box says why in the engine's words.
TEST(Fault, TheEnginesOwnWordsReachTheProgramsStandardErrorAndTheBox) {
    TempDirectory work, bin;
    fs::create_symlink(STAND_IN_ENGINE_PATH, bin / "ffmpeg");
    const auto a = work / "a.mp4";
    write_file(a, "source a");
    const std::string chatter =
        "ffmpeg version 5.1\n  built with gcc 12\n"
        "frame=    1 fps=0.0 q=0.0 size=       0kB time=00:00:00.00 bitrate=N/A speed=   0x    \r"
        "frame=   10 fps=0.0 q=0.0 size=       0kB time=00:00:01.00 bitrate=N/A speed=   2x    \r"
        "[matroska @ 0x55] EBML header parsing failed\n"
        "caf\xE9.mp4: Invalid data found when processing input\n";
    write_file(work / "chatter", chatter);
    AppOptions options{
        {{"PATH", bin.path().string()}, {"STAND_IN_STDERR", (work / "chatter").string()}, {"STAND_IN_EXIT", "1"}}};
    options.error_file = (work / "stderr").string();
    std::optional<AppSession> maybe;
    try {
        maybe.emplace(options);
    } catch (...) {
        ADD_FAILURE() << read_file(work / "stderr");
        throw;
    }
    AppSession& app = *maybe;

    app.drop(AppSession::tcl_list({a.string()}));
    const auto box = app.next_box();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(list_hidden(box.text),
              "Failed: a.mp4\nThis file is not a video that FFmpeg can read, or it is damaged: cut short, or "
              "not completely copied or downloaded.\n[matroska @ 0x55] EBML header parsing failed\n"
              "caf\xEF\xBF\xBD.mp4: Invalid data found when processing input" +
                  command_lines((bin / "ffmpeg").string(), a) + "It returned exit status 1.");
    EXPECT_NE(read_file(work / "stderr").find(chatter), std::string::npos);
    EXPECT_EQ(read_file(a), "source a");
}

// Where the system cannot tell whether a dropped file exists, the box gives its
// reason rather than "not found". Root may search any folder, so as root the
// program runs without that power.
TEST(Fault, ASourceThatCannotBeLookedAtFailsWithTheSystemsReasonAndTheNextFileIsStillConverted) {
    TempDirectory work;
    fs::create_symlink("loop-b.mkv", work / "loop-a.mkv");
    fs::create_symlink("loop-a.mkv", work / "loop-b.mkv");
    const DeepFile deep(work.path(), PATH_MAX);
    fs::create_directory(work / "locked");
    make_source(work / "locked/a.mkv", 1);
    fs::permissions(work / "locked", fs::perms::none);
    const auto b = work / "b.mkv";
    make_source(b, 1);
    AppOptions options;
    if (geteuid() == 0)
        options.command = {"setpriv", "--bounding-set", "-dac_override,-dac_read_search", QUENFOLD_PATH};
    AppSession app(options);

    const std::vector<std::string> sources = {(work / "loop-a.mkv").string(), deep.path(),
                                              (work / "locked/a.mkv").string(), b.string()};
    app.drop(AppSession::tcl_list(sources));
    const auto boxes = app.take_boxes(4);
    const char* reasons[] = {"Too many levels of symbolic links", "File name too long", "Permission denied"};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(reasons[i]);
        EXPECT_EQ(boxes[i].title, "Error");
        EXPECT_EQ(boxes[i].text, "Failed: " + fs::path(sources[i]).filename().string() +
                                     "\nCould not tell whether the file is there: " + reasons[i] + ".");
    }
    expect_success(boxes[3], "b.mkv");
    fs::permissions(work / "locked", fs::perms::owner_all);
}

// The number of threads of the process.
std::size_t threads_of(pid_t pid) {
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(tasks), fs::directory_iterator()));
}

// A user of its own for the program, who may use nothing of root's: a build in
// root's home is closed to everyone else. The user gets a folder with a copy of
// the program and, when a sanitizer's options name files, a copy of those it
// reads and a folder of its own for the reports it writes, which go to the
// run's report folder once the program has ended (this object outlives it).
class OtherUser {
public:
    explicit OtherUser(uid_t id) : user(id) {
        own(home.path());
        fs::permissions(home.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::copy_file(QUENFOLD_PATH, home / "quenfold");
        fs::create_directory(reports);
        own(reports);
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"})
            if (const char* options = std::getenv(name)) variables.emplace_back(name, own_options(name, options));
    }
    ~OtherUser() {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(reports, ignored))
            for (const auto& folder : report_folders)
                fs::copy_file(entry.path(), folder / entry.path().filename(), ignored);
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    std::string name() const { return std::to_string(user); }
    std::string program() const { return (home / "quenfold").string(); }
    // The sanitizers' options as this user must see them, for the program's environment.
    const std::vector<std::pair<std::string, std::string>>& environment() const { return variables; }

private:
    void own(const fs::path& path) const {
        if (chown(path.c_str(), user, user) != 0) throw std::runtime_error("cannot give " + path.string() + " away");
    }
    // A path in the options, quoted or not: quoted, it may hold blanks.
    static fs::path unquoted(std::string value) {
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
            value = value.substr(1, value.size() - 2);
        return value;
    }

    // "a=1:log_path='/x/tsan':suppressions='/y/tsan.supp'" with the two paths in the user's folder.
    std::string own_options(const std::string& variable, const std::string& options) {
        std::string result;
        std::istringstream in(options);
        for (std::string option; std::getline(in, option, ':');) {
            const auto eq = option.find('=');
            const auto key = option.substr(0, eq);
            if (eq != std::string::npos && key == "log_path") {
                const auto path = unquoted(option.substr(eq + 1));
                report_folders.push_back(path.parent_path());
                option = "log_path='" + (reports / path.filename()).string() + "'";
            } else if (eq != std::string::npos && key == "suppressions") {
                const auto path = unquoted(option.substr(eq + 1));
                const auto copy = home / (variable + "-" + path.filename().string());
                fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
                option = "suppressions='" + copy.string() + "'";
            }
            result += (result.empty() ? "" : ":") + option;
        }
        return result;
    }

    uid_t user;
    TempDirectory home;
    fs::path reports = home / "sanitizer-reports";
    std::vector<fs::path> report_folders;
    std::vector<std::pair<std::string, std::string>> variables;
};

// A batch's worker is a thread of its own; when the system refuses one, the
// drop gets a box with the system's reason, and the status bar does not claim
// a batch that never started.
TEST(Fault, ADropWhoseWorkerCannotStartGetsABoxAndTheStatusStaysTrue) {
    if (geteuid() != 0) GTEST_SKIP() << "running the program under a user of its own needs root";
    TempDirectory work;
    const auto a = work / "a.mkv";
    make_source(a, 1);
    // The process limit counts the processes and threads of the program's user,
    // which only this program is, and binds only a user other than root.
    const auto id = static_cast<uid_t>(40000 + getpid() % 20000);
    const OtherUser other(id);
    const auto user = other.name();
    ASSERT_EQ(chown(work.path().c_str(), id, id), 0);
    AppOptions options{other.environment()};
    options.command = {"setpriv", "--reuid", user, "--regid", user, "--clear-groups", other.program()};
    AppSession app(options);
    app.record_background_errors();
    const auto status = app.status_text();

    // Set by a process of the same user: changing another user's limits takes
    // a power that root may lack in a container.
    const auto limit_processes = [&](const std::string& soft_limit) {
        capture_output({"setpriv", "--reuid", user, "--regid", user, "--clear-groups", "prlimit", "--pid",
                        std::to_string(app.pid()), "--nproc=" + soft_limit + ":"});
    };
    // "Max processes             96343                96343                processes"
    std::string old_limit;
    for (const auto& line : lines_of("/proc/" + std::to_string(app.pid()) + "/limits"))
        if (line.starts_with("Max processes")) std::istringstream(line.substr(13)) >> old_limit;
    ASSERT_FALSE(old_limit.empty());
    limit_processes(std::to_string(threads_of(app.pid())));
    app.drop(AppSession::tcl_list({a.string()}));
    const auto box = app.next_box();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, "Failed: Could not start converting this drop: Resource temporarily unavailable");
    app.close_box();
    EXPECT_EQ(app.status_text(), status);
    EXPECT_EQ(app.background_errors(), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(work / "a_part000.mp4"));

    limit_processes(old_limit);
    app.drop(AppSession::tcl_list({a.string()}));
    expect_success(app.next_box(), "a.mkv");
    EXPECT_TRUE(wait_until([&] { return app.status_text() == done; }));
}

TEST(Fault, ASourceInAReadOnlyDirectoryFailsAndTheNextFileIsStillConverted) {
    if (geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    TempDirectory work;
    const auto locked = work / "locked";
    fs::create_directory(locked);
    const auto a = locked / "a.mkv", b = work / "b.mkv";
    make_source(a, 1);
    make_source(b, 1);
    const auto before = checksums({a, b});
    AppOptions options;
    options.mount_setup = "mount --bind " + shell_word(locked.string()) + " " + shell_word(locked.string()) +
                          "\nmount -o remount,bind,ro " + shell_word(locked.string());
    AppSession app(options);

    app.drop(AppSession::tcl_list({a.string(), b.string()}));
    const auto boxes = app.take_boxes(2);
    expect_exit_status_failure(boxes[0], locate_ffmpeg(), a,
                               "The parts cannot be written in this folder: the disk is read-only. Copy the file to "
                               "a folder you can write to, and drop it from there.");
    EXPECT_NE(boxes[0].text.find("Read-only file system"), std::string::npos) << boxes[0].text;
    expect_success(boxes[1], "b.mkv");
    // Outside the program's namespace the directory is writable: no part means none was written.
    EXPECT_EQ(std::distance(fs::directory_iterator(locked), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(work / "b_part000.mp4"));
    EXPECT_EQ(checksums({a, b}), before);
}

}  // namespace
