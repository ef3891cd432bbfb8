#include "engine/conversion_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/engine_location.h"
#include "engine/ffmpeg_progress.h"
#include "helpers/deep_file_posix.h"
#include "helpers/process_capture_posix.h"
#include "helpers/test_support.h"
#include "helpers/test_video.h"

namespace {

using namespace test_support;

const std::string& ffmpeg() {
    static const std::string path = locate_ffmpeg();
    return path;
}

// A small generated source: a flat colour at 1 frame per second, which encodes fast.
void make_source(const fs::path& path, int seconds, const std::string& size = "64x36") {
    make_test_video(path, seconds, "color=c=teal:s=" + size + ":r=1");
}

struct Probe {
    std::string video_codec, audio_codec;
    int width = 0, height = 0;
    double duration = 0;  // of the video stream: audio may run on to the next cut
};

Probe probe(const fs::path& path) {
    std::istringstream lines(
        capture_output({"ffprobe", "-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height,duration",
                        "-of", "compact=nokey=0", path.string()}));
    Probe result;
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> fields;
        std::istringstream entries(line);
        for (std::string entry; std::getline(entries, entry, '|');)
            if (const auto eq = entry.find('='); eq != std::string::npos)
                fields[entry.substr(0, eq)] = entry.substr(eq + 1);
        if (fields["codec_type"] == "audio") result.audio_codec = fields["codec_name"];
        if (fields["codec_type"] != "video") continue;
        result.video_codec = fields["codec_name"];
        result.width = std::stoi(fields["width"]);
        result.height = std::stoi(fields["height"]);
        result.duration = std::stod(fields["duration"]);
    }
    return result;
}

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string failure_of(const std::string& engine, const std::string& source, OutputGuard& guard) {
    try {
        convert_video(engine, source, guard);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "";
}

TEST(ConvertVideo, ShortSourcesBecomeOneH264AacPartSevenHundredTwentyLinesHigh) {
    const struct {
        std::string size;
        int width;
    } cases[] = {
        {"640x480", 960},    // 4:3, scaled up
        {"1280x720", 1280},  // already H.264 at 720 lines: encoded again all the same
        {"100x56", 1286},    // the width is rounded to an even number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        TempDirectory dir;
        make_source(dir / "clip.mov", 3, c.size);
        const auto before = read_file(dir / "clip.mov");
        OutputGuard guard;
        convert_video(ffmpeg(), (dir / "clip.mov").string(), guard);

        EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"clip.mov", "clip_part000.mp4"}));
        const auto part = probe(dir / "clip_part000.mp4");
        EXPECT_EQ(part.video_codec, "h264");
        EXPECT_EQ(part.audio_codec, "aac");
        EXPECT_EQ(part.height, 720);
        EXPECT_EQ(part.width, c.width);
        EXPECT_EQ(read_file(dir / "clip.mov"), before) << "the source changed";
    }
}

TEST(ConvertVideo, AFortySevenMinuteSourceBecomesFourPartsCutAtFifteenMinutes) {
    TempDirectory dir;
    make_source(dir / "talk.mkv", 47 * 60);
    OutputGuard guard;
    // FFmpeg's report as the progress bar reads it: every time converted it told.
    FfmpegProgress report;
    std::vector<double> times;
    convert_video(ffmpeg(), (dir / "talk.mkv").string(), guard, {}, [&](std::string_view bytes) {
        report.add(bytes);
        if (report.converted() && (times.empty() || times.back() != *report.converted()))
            times.push_back(*report.converted());
    });

    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"talk.mkv", "talk_part000.mp4", "talk_part001.mp4",
                                                              "talk_part002.mp4", "talk_part003.mp4"}));
    // Each cut falls on the first key frame at or after a multiple of 900 s; the
    // encoder puts key frames at most 250 frames (here seconds) apart.
    double cut = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        const auto part = probe(dir / ("talk_part00" + std::to_string(i) + ".mp4"));
        EXPECT_EQ(part.height, 720);
        cut += part.duration;
        if (i < 3) {
            EXPECT_GE(cut, 900.0 * (i + 1));
            EXPECT_LT(cut, 900.0 * (i + 1) + 250);
        }
    }
    EXPECT_NEAR(cut, 47 * 60, 2);

    // The time keeps counting across the cuts, where each part's own timestamps
    // start again at 0, up to the source's length.
    ASSERT_TRUE(report.duration());
    EXPECT_NEAR(*report.duration(), 47 * 60, 1);
    ASSERT_FALSE(times.empty());
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_NEAR(times.back(), 47 * 60, 2);
    EXPECT_GT(times.size(), 3u);
}

TEST(ConvertVideo, PartsAreNamedAfterTheSourceWhateverItsName) {
    const struct {
        std::string directory, source, first_part;
    } cases[] = {
        {"plain", "a.b.mp4", "a.b_part000.mp4"},  // only the last extension goes
        {"plain", ".hidden", ".hidden_part000.mp4"},
        {"100% d\xC3\xA9j\xC3\xA0 vu \xF0\x9F\x8E\xAC", "50% off %d.mp4", "50% off %d_part000.mp4"},
        {R"(quotes 'and' "more" \ {braces)", "-dash [x] & $y.mkv", "-dash [x] & $y_part000.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        TempDirectory root;
        const auto dir = root / c.directory;
        fs::create_directory(dir);
        make_source(dir / c.source, 2);
        OutputGuard guard;
        convert_video(ffmpeg(), (dir / c.source).string(), guard);
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{c.source, c.first_part}));
        EXPECT_EQ(probe(dir / c.first_part).height, 720);
    }
}

TEST(ConvertVideo, OverwritesEarlierPartsAndLeavesHigherNumberedOnesAlone) {
    TempDirectory dir;
    make_source(dir / "clip.mp4", 2);
    write_file(dir / "clip_part000.mp4", "stale");
    write_file(dir / "clip_part007.mp4", "left from a longer run");
    OutputGuard guard;
    convert_video(ffmpeg(), (dir / "clip.mp4").string(), guard);
    EXPECT_EQ(probe(dir / "clip_part000.mp4").video_codec, "h264");
    EXPECT_EQ(read_file(dir / "clip_part007.mp4"), "left from a longer run");
}

TEST(ConvertVideo, FailuresSayWhatWentWrong) {
    TempDirectory dir;
    write_file(dir / "not a video.mp4", "just text");
    fs::create_directory(dir / "ffmpeg.exe");
    const auto log = dir / "runs.log";
    ScopedEnvironment logged("FAKE_ENGINE_LOG", log.string());
    OutputGuard guard;

    const auto missing = (dir / "gone.mp4").string();
    EXPECT_EQ(failure_of(FAKE_ENGINE_PATH, missing, guard), "Dropped file was not found: " + missing);
    EXPECT_FALSE(fs::exists(log)) << "the engine was started for a missing source";

    const auto unreadable = failure_of(ffmpeg(), (dir / "not a video.mp4").string(), guard);
    EXPECT_NE(unreadable.find(ffmpeg()), std::string::npos) << unreadable;
    EXPECT_NE(unreadable.find("not a video.mp4"), std::string::npos) << unreadable;
    EXPECT_NE(unreadable.find("exit status"), std::string::npos) << unreadable;
    EXPECT_EQ(read_file(dir / "not a video.mp4"), "just text");

    const auto engine_dir = (dir / "ffmpeg.exe").string();
    EXPECT_EQ(failure_of(engine_dir, (dir / "not a video.mp4").string(), guard),
              "Could not start " + engine_dir + ": Permission denied");

    ScopedEnvironment killed("FAKE_ENGINE_SIGNAL", "9");
    const auto signalled = failure_of(FAKE_ENGINE_PATH, (dir / "not a video.mp4").string(), guard);
    EXPECT_NE(signalled.find("signal 9 (Killed)"), std::string::npos) << signalled;
}

// "Not found" only when the system says so; when it cannot tell, its reason.
TEST(ConvertVideo, ASourceThatCannotBeLookedAtFailsWithTheSystemsReason) {
    TempDirectory dir;
    fs::create_symlink("loop-b.mkv", dir / "loop-a.mkv");
    fs::create_symlink("loop-a.mkv", dir / "loop-b.mkv");
    const DeepFile deep(dir.path(), PATH_MAX);
    const auto log = dir / "runs.log";
    ScopedEnvironment logged("FAKE_ENGINE_LOG", log.string());
    const struct {
        std::string source;
        int error;
    } cases[] = {
        {(dir / "loop-a.mkv").string(), ELOOP},
        {deep.path(), ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        OutputGuard guard;
        EXPECT_EQ(failure_of(FAKE_ENGINE_PATH, c.source, guard), c.source + ": " + std::strerror(c.error));
    }
    EXPECT_FALSE(fs::exists(log)) << "the engine was started";
}

// The engine's own words name the cause, whatever the status says.
TEST(ConvertVideo, FailuresOfTheRealEngineNameTheirCause) {
    TempDirectory dir;
    write_file(dir / "text.mkv", "just text\n");
    const std::string long_name(250, 'n');  // a legal source name whose parts' names are too long
    make_source(dir / (long_name + ".mkv"), 1);
    const struct {
        std::string source, cause;
    } cases[] = {
        {(dir / "text.mkv").string(), "text.mkv: Invalid data found when processing input"},
        {(dir / (long_name + ".mkv")).string(), "File name too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        OutputGuard guard;
        const auto failure = failure_of(ffmpeg(), c.source, guard);
        EXPECT_NE(failure.find("returned exit status"), std::string::npos) << failure;
        EXPECT_NE(failure.find(c.cause), std::string::npos) << failure;
    }
}

// An engine that reports success is believed only when part 000, and every part
// after it that this run wrote, is a whole MP4 file.
TEST(ConvertVideo, SuccessNeedsWholePartsWrittenByThisRun) {
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const struct {
        const char* what;
        const char* touch;  // what the stand-in engine writes as part 000, if anything
        bool stale_first_part, stale_second_part;
        std::string failure;  // "" for success; "@" stands for the directory
    } cases[] = {
        {"a whole part", "1", false, false, ""},
        {"nothing written", nullptr, false, false,
         "FFmpeg ended as if it had succeeded, but did not write @/clip_part000.mp4."},
        {"only an earlier run's part", nullptr, true, false,
         "FFmpeg ended as if it had succeeded, but did not write @/clip_part000.mp4."},
        {"a part cut short", "cut", false, false,
         "The part @/clip_part000.mp4 is not whole: it ends inside a box: the box at byte 16 needs 4096 bytes, 14 are "
         "left."},
        {"an earlier run's broken second part stays out of it", "1", false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        write_file(dir / "clip.mov", "source");
        if (c.stale_first_part) {
            write_file(dir / "clip_part000.mp4", "old");
            fs::last_write_time(dir / "clip_part000.mp4", an_hour_ago);
        }
        if (c.stale_second_part) {
            write_file(dir / "clip_part001.mp4", "old and broken");
            fs::last_write_time(dir / "clip_part001.mp4", an_hour_ago);
        }
        std::optional<ScopedEnvironment> touch;
        if (c.touch) touch.emplace("FAKE_ENGINE_TOUCH", c.touch);
        OutputGuard guard;
        auto expected = c.failure;
        if (const auto at = expected.find('@'); at != std::string::npos) expected.replace(at, 1, dir.path().string());
        EXPECT_EQ(failure_of(FAKE_ENGINE_PATH, (dir / "clip.mov").string(), guard), expected);
        EXPECT_EQ(read_file(dir / "clip.mov"), "source");
    }
}

// Start and end times of each fake run, by the pattern it was given.
std::multimap<std::string, std::pair<long long, long long>> runs_in(const fs::path& log) {
    std::multimap<std::string, std::pair<long long, long long>> runs;
    std::istringstream lines(read_file(log));
    long long start = 0, end = 0;
    std::string pattern;
    while (lines >> start >> end && std::getline(lines >> std::ws, pattern))
        runs.emplace(pattern, std::pair{start, end});
    return runs;
}

bool overlap(const std::pair<long long, long long>& a, const std::pair<long long, long long>& b) {
    return a.first < b.second && b.first < a.second;
}

TEST(ConvertVideo, ConversionsOfTheSamePartsNeverRunAtOnceButOthersDo) {
    TempDirectory dir;
    fs::create_directory(dir / "sub");
    for (const char* name : {"clip.mov", "clip.mp4", "other.mp4"}) write_file(dir / name, "source");
    const auto log = dir / "runs.log";
    ScopedEnvironment logged("FAKE_ENGINE_LOG", log.string());
    ScopedEnvironment slow("FAKE_ENGINE_SLEEP_MS", "300");
    ScopedEnvironment touch("FAKE_ENGINE_TOUCH", "1");
    OutputGuard guard;

    // clip.mov and clip.mp4 both write clip_part%03d.mp4, and so does the same
    // directory spelt another way; other.mp4 writes parts of its own.
    const std::vector<std::string> sources = {
        (dir / "clip.mov").string(),
        (dir / "clip.mp4").string(),
        (dir / "sub/../clip.mp4").string(),
        (dir / "other.mp4").string(),
    };
    std::vector<std::jthread> workers;
    workers.reserve(sources.size());
    for (const auto& source : sources)
        workers.emplace_back([&, source] { convert_video(FAKE_ENGINE_PATH, source, guard); });
    for (auto& worker : workers) worker.join();

    const auto runs = runs_in(log);
    ASSERT_EQ(runs.size(), 4u);
    std::vector<std::pair<long long, long long>> clip_runs, other_runs;
    for (const auto& [pattern, times] : runs)
        (pattern.find("other_part") != std::string::npos ? other_runs : clip_runs).push_back(times);
    ASSERT_EQ(clip_runs.size(), 3u);
    for (size_t i = 0; i < clip_runs.size(); ++i)
        for (size_t j = i + 1; j < clip_runs.size(); ++j) EXPECT_FALSE(overlap(clip_runs[i], clip_runs[j]));
    EXPECT_TRUE(std::any_of(clip_runs.begin(), clip_runs.end(),
                            [&](const auto& run) { return overlap(run, other_runs.at(0)); }));
}

}  // namespace
