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
#include <stop_token>
#include <thread>

#include "engine/ffmpeg/engine_location.h"
#include "engine/ffmpeg/ffmpeg_command.h"
#include "engine/ffmpeg/ffmpeg_progress.h"
#include "engine/parts/mp4_check.h"
#include "engine/parts/output_key.h"
#include "engine/parts/output_names.h"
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
    std::string profile, pixel_format, primaries, transfer, matrix;  // of the video stream
    int width = 0, height = 0;
    double duration = 0;  // of the video stream
    double audio_duration = 0;
};

Probe probe(const fs::path& path) {
    const std::string wanted =
        "stream=codec_type,codec_name,profile,pix_fmt,"
        "color_primaries,color_transfer,color_space,width,height,duration";
    std::istringstream lines(
        capture_output({"ffprobe", "-v", "error", "-show_entries", wanted, "-of", "compact=nokey=0", path.string()}));
    Probe result;
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> fields;
        std::istringstream entries(line);
        for (std::string entry; std::getline(entries, entry, '|');)
            if (const auto eq = entry.find('='); eq != std::string::npos)
                fields[entry.substr(0, eq)] = entry.substr(eq + 1);
        if (fields["codec_type"] == "audio") {
            result.audio_codec = fields["codec_name"];
            if (fields["duration"] != "N/A") result.audio_duration = std::stod(fields["duration"]);
        }
        if (fields["codec_type"] != "video") continue;
        result.video_codec = fields["codec_name"];
        result.profile = fields["profile"];
        result.pixel_format = fields["pix_fmt"];
        result.primaries = fields["color_primaries"];
        result.transfer = fields["color_transfer"];
        result.matrix = fields["color_space"];
        result.width = std::stoi(fields["width"]);
        result.height = std::stoi(fields["height"]);
        if (fields["duration"] != "N/A") result.duration = std::stod(fields["duration"]);  // Matroska has none
    }
    return result;
}

// What FFmpeg says while decoding the whole file: nothing when it is sound.
std::string decoding_errors(const fs::path& path) {
    const auto decoded = run_captured({ffmpeg(), "-v", "error", "-i", path.string(), "-f", "null", "-"}, true);
    return "exit status " + std::to_string(decoded.status) + "\n" + decoded.output;
}

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

using Result = ConversionOutcome::Result;
using Ending = ProgramOutcome::Ending;

// An engine of the test's own: a shell script with these lines, which see the
// program's arguments (the source is the third).
fs::path script_engine(const TempDirectory& dir, const std::string& lines) {
    auto engine = dir / "engine.sh";
    write_file(engine, "#!/bin/sh\n" + lines);
    fs::permissions(engine, fs::perms::owner_all);
    return engine;
}

// The smallest file that reads as a whole MP4, and one cut short in its media data.
const std::string whole_mp4(
    "\0\0\0\x10"
    "ftypisom\0\0\x02\0"
    "\0\0\0\x08"
    "moov",
    24);
const std::string cut_mp4(
    "\0\0\0\x10"
    "ftypisom\0\0\x02\0"
    "\0\0\x10\0"
    "mdatframes",
    30);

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
        const auto outcome = convert_video(ffmpeg(), (dir / "clip.mov").string(), guard);
        EXPECT_EQ(outcome.result, Result::finished);
        EXPECT_TRUE(outcome.program.succeeded());
        EXPECT_FALSE(outcome.source_changed);

        EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"clip.mov", "clip_part000.mp4"}));
        const auto part = probe(dir / "clip_part000.mp4");
        EXPECT_EQ(part.video_codec, "h264");
        EXPECT_EQ(part.audio_codec, "aac");
        EXPECT_EQ(part.height, 720);
        EXPECT_EQ(part.width, c.width);
        EXPECT_EQ(read_file(dir / "clip.mov"), before) << "the source changed";
    }
}

// Phones record 10-bit video, often HDR; cameras, editors and screen recorders
// make 4:2:2 and 4:4:4. Left to itself libx264 keeps such a format (High 10,
// High 4:2:2, High 4:4:4 Predictive), which most browsers, TVs and hardware
// decoders cannot play: every part is 8-bit 4:2:0 in the High profile. HDR is
// not tone-mapped, but its colour tags are carried over, not replaced.
TEST(ConvertVideo, EverySourceBecomesHighProfileEightBitFourTwoZeroTaggedWithItsColours) {
    const std::vector<std::string> x264 = {"-c:v", "libx264", "-preset", "ultrafast"};
    const std::vector<std::string> x265 = {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=none"};
    const auto tagged = [](std::vector<std::string> encoder, const std::string& transfer) {
        encoder.insert(encoder.end(),
                       {"-color_primaries", "bt2020", "-color_trc", transfer, "-colorspace", "bt2020nc"});
        return encoder;
    };
    const struct {
        std::string what, format;
        std::vector<std::string> encoder;
        std::string source_transfer;
        std::string primaries, transfer, matrix;  // the part's: the source's, HDR's tone-mapped to BT.709
    } cases[] = {
        {"8-bit 4:2:2 H.264", "yuv422p", x264, "unknown", "unknown", "unknown", "unknown"},
        {"10-bit 4:2:2 ProRes", "yuv422p10le", {"-c:v", "prores_ks"}, "unknown", "unknown", "unknown", "unknown"},
        {"8-bit 4:4:4 H.264", "yuv444p", x264, "unknown", "unknown", "unknown", "unknown"},
        {"10-bit 4:2:0 HEVC, HLG BT.2020", "yuv420p10le", tagged(x265, "arib-std-b67"), "arib-std-b67", "bt709",
         "bt709", "bt709"},
        {"10-bit 4:2:0 HEVC, PQ BT.2020", "yuv420p10le", tagged(x265, "smpte2084"), "smpte2084", "bt709", "bt709",
         "bt709"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        make_test_video(dir / "clip.mkv", 1, "testsrc=s=64x48:r=2,format=" + c.format, c.encoder);
        const auto source = probe(dir / "clip.mkv");
        ASSERT_EQ(source.pixel_format, c.format) << "the source is not of its kind";
        ASSERT_EQ(source.transfer, c.source_transfer) << "the source is not of its kind";

        OutputGuard guard;
        ASSERT_EQ(convert_video(ffmpeg(), (dir / "clip.mkv").string(), guard).result, Result::finished);
        const auto part = probe(dir / "clip_part000.mp4");
        EXPECT_EQ(part.video_codec, "h264");
        EXPECT_EQ(part.profile, "High");
        EXPECT_EQ(part.pixel_format, "yuv420p");
        EXPECT_EQ(part.height, 720);
        EXPECT_EQ(part.width, 960);
        EXPECT_EQ(part.primaries, c.primaries);
        EXPECT_EQ(part.transfer, c.transfer);
        EXPECT_EQ(part.matrix, c.matrix);
        EXPECT_EQ(decoding_errors(dir / "clip_part000.mp4"), "exit status 0\n");
    }
}

// A source that is already 8-bit 4:2:0 is what libx264 would have made of it
// anyway: asking for that format changes none of its frames.
TEST(ConvertVideo, AnEightBitFourTwoZeroSourceGivesTheFramesLibx264WouldChooseItself) {
    TempDirectory dir;
    const auto source = (dir / "clip.mkv").string();
    make_test_video(source, 1, "testsrc2=s=160x90:r=5");
    ASSERT_EQ(probe(source).pixel_format, "yuv420p");

    OutputGuard guard;
    ASSERT_EQ(convert_video(ffmpeg(), source, guard).result, Result::finished);
    auto own_choice = ffmpeg_arguments(ffmpeg(), source, (dir / "own_%03d.mp4").string());
    const auto pixel_format = std::find(own_choice.begin(), own_choice.end(), "-pix_fmt");
    ASSERT_NE(pixel_format, own_choice.end());
    own_choice.erase(pixel_format, pixel_format + 2);
    capture_output(own_choice);

    const auto frames = [](const fs::path& part) {
        return capture_output({ffmpeg(), "-v", "error", "-i", part.string(), "-map", "0:v", "-f", "hash", "-"});
    };
    EXPECT_EQ(frames(dir / "clip_part000.mp4"), frames(dir / "own_000.mp4"));
}

TEST(ConvertVideo, AFortySevenMinuteSourceBecomesFourPartsCutAtFifteenMinutes) {
    TempDirectory dir;
    make_source(dir / "talk.mkv", 47 * 60);
    OutputGuard guard;
    // FFmpeg's report as the progress bar reads it: every time converted it told.
    FfmpegProgress report;
    std::vector<double> times;
    const auto outcome = convert_video(ffmpeg(), (dir / "talk.mkv").string(), guard, {}, [&](std::string_view bytes) {
        report.add(bytes);
        if (report.converted() && (times.empty() || times.back() != *report.converted()))
            times.push_back(*report.converted());
    });
    EXPECT_EQ(outcome.result, Result::finished);

    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"talk.mkv", "talk_part000.mp4", "talk_part001.mp4",
                                                              "talk_part002.mp4", "talk_part003.mp4"}));
    // Each cut falls on the first frame at or after a multiple of 900 s, a key
    // frame forced there, and each part's sound ends within a few seconds of its
    // picture (at one frame a second; within a frame at common rates).
    double cut = 0;
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("part " + std::to_string(i));
        const auto part = probe(dir / ("talk_part00" + std::to_string(i) + ".mp4"));
        EXPECT_EQ(part.height, 720);
        cut += part.duration;
        if (i < 3) {
            EXPECT_NEAR(part.duration, 900, 0.01);
            EXPECT_NEAR(part.audio_duration, part.duration, 3);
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
        EXPECT_EQ(convert_video(ffmpeg(), (dir / c.source).string(), guard).result, Result::finished);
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
    EXPECT_EQ(convert_video(ffmpeg(), (dir / "clip.mp4").string(), guard).result, Result::finished);
    EXPECT_EQ(probe(dir / "clip_part000.mp4").video_codec, "h264");
    EXPECT_EQ(read_file(dir / "clip_part007.mp4"), "left from a longer run");
}

TEST(ConvertVideo, EachWayOfFailingIsToldApart) {
    TempDirectory dir;
    write_file(dir / "not a video.mp4", "just text");
    fs::create_directory(dir / "ffmpeg.exe");
    const auto log = dir / "runs.log";
    ScopedEnvironment logged("STAND_IN_LOG", log.string());
    OutputGuard guard;
    const auto source = (dir / "not a video.mp4").string();

    const auto missing = (dir / "gone.mp4").string();
    const auto gone = convert_video(STAND_IN_ENGINE_PATH, missing, guard);
    EXPECT_EQ(gone.result, Result::source_missing);
    EXPECT_EQ(gone.source, missing);
    EXPECT_FALSE(fs::exists(log)) << "the engine was started for a missing source";

    const auto unreadable = convert_video(ffmpeg(), source, guard);
    EXPECT_EQ(unreadable.result, Result::engine_failed);
    EXPECT_EQ(unreadable.program.ending, Ending::exited);
    EXPECT_NE(unreadable.program.exit_status, 0);
    // The list of parts goes to the state folder.
    const auto& arguments = unreadable.program.arguments;
    const auto list = std::find(arguments.begin(), arguments.end(), "-segment_list");
    ASSERT_NE(list, arguments.end());
    EXPECT_EQ(arguments, ffmpeg_arguments(ffmpeg(), source, output_names(source).output_pattern, {0, 0, *(list + 1)}));
    EXPECT_NE(unreadable.program.last_lines.find("Invalid data found"), std::string::npos)
        << unreadable.program.last_lines;
    EXPECT_EQ(read_file(dir / "not a video.mp4"), "just text");

    const auto engine_dir = (dir / "ffmpeg.exe").string();
    const auto refused = convert_video(engine_dir, source, guard);
    EXPECT_EQ(refused.result, Result::engine_failed);
    EXPECT_EQ(refused.program.ending, Ending::not_started);
    EXPECT_EQ(refused.program.start_error, EACCES);
    EXPECT_EQ(refused.program.start_error_text, "Permission denied");

    ScopedEnvironment killed("STAND_IN_SIGNAL", "9");
    const auto signalled = convert_video(STAND_IN_ENGINE_PATH, source, guard);
    EXPECT_EQ(signalled.result, Result::engine_failed);
    EXPECT_EQ(signalled.program.ending, Ending::signalled);
    EXPECT_EQ(signalled.program.signal_number, 9);
}

// "Not found" only when the system says so; when it cannot tell, its reason.
TEST(ConvertVideo, ASourceThatCannotBeLookedAtFailsWithTheSystemsReason) {
    TempDirectory dir;
    fs::create_symlink("loop-b.mkv", dir / "loop-a.mkv");
    fs::create_symlink("loop-a.mkv", dir / "loop-b.mkv");
    const DeepFile deep(dir.path(), PATH_MAX);
    const auto log = dir / "runs.log";
    ScopedEnvironment logged("STAND_IN_LOG", log.string());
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
        const auto outcome = convert_video(STAND_IN_ENGINE_PATH, c.source, guard);
        EXPECT_EQ(outcome.result, Result::source_unreadable);
        EXPECT_EQ(outcome.system_error, c.error);
        EXPECT_EQ(outcome.system_error_text, std::strerror(c.error));
    }
    EXPECT_FALSE(fs::exists(log)) << "the engine was started";
}

// What a folder is, is told from the look-up, not from what the engine says of
// it, which differs by system; the engine still gets its turn and fails on it.
TEST(ConvertVideo, AFolderIsKnownForOneBeforeTheEngineRuns) {
    TempDirectory dir;
    fs::create_directory(dir / "folder.mp4");
    fs::create_directory_symlink("folder.mp4", dir / "link to a folder.mp4");
    write_file(dir / "file.mp4", "just text");
    const struct {
        const char* name;
        bool is_folder;
    } cases[] = {{"folder.mp4", true}, {"link to a folder.mp4", true}, {"file.mp4", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto log = dir / (std::string(c.name) + ".log");
        ScopedEnvironment logged("STAND_IN_LOG", log.string());
        OutputGuard guard;
        const auto outcome = convert_video(STAND_IN_ENGINE_PATH, (dir / c.name).string(), guard);
        EXPECT_EQ(outcome.source_is_folder, c.is_folder);
        EXPECT_TRUE(fs::exists(log)) << "the engine was not started";
    }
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
        const auto outcome = convert_video(ffmpeg(), c.source, guard);
        EXPECT_EQ(outcome.result, Result::engine_failed);
        EXPECT_EQ(outcome.program.ending, Ending::exited);
        EXPECT_NE(outcome.program.last_lines.find(c.cause), std::string::npos) << outcome.program.last_lines;
    }
}

// An engine that reports success is believed only when part 000, and every part
// after it that this run wrote, is a whole MP4 file. A part left by an earlier
// run, even a moment before this one, is not this run's.
TEST(ConvertVideo, SuccessNeedsWholePartsWrittenByThisRun) {
    const auto now = fs::file_time_type::clock::now();
    const auto an_hour_ago = now - std::chrono::hours(1);
    const auto a_moment_ago = now - std::chrono::milliseconds(500);
    struct Earlier {
        const char* content;
        fs::file_time_type written;
    };
    const struct {
        const char* what;
        const char* touch;  // what the stand-in engine writes as part 000, if anything
        std::optional<Earlier> first_part, second_part;
        Result result;
        std::string defect;
    } cases[] = {
        {"a whole part", "1", {}, {}, Result::finished, ""},
        {"nothing written", nullptr, {}, {}, Result::no_parts, ""},
        {"only an earlier run's part", nullptr, Earlier{"old", an_hour_ago}, {}, Result::no_parts, ""},
        {"only a part written just before the run", nullptr, Earlier{"old", a_moment_ago}, {}, Result::no_parts, ""},
        {"a part cut short",
         "cut",
         {},
         {},
         Result::part_not_whole,
         "it ends inside a box: the box at byte 16 needs 4096 bytes, 14 are left"},
        {"an earlier run's broken second part stays out of it",
         "1",
         {},
         Earlier{"old and broken", an_hour_ago},
         Result::finished,
         ""},
        {"so does one written just before the run",
         "1",
         {},
         Earlier{"old and broken", a_moment_ago},
         Result::finished,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        write_file(dir / "clip.mov", "source");
        for (const auto& [earlier, name] :
             {std::pair{c.first_part, "clip_part000.mp4"}, std::pair{c.second_part, "clip_part001.mp4"}}) {
            if (!earlier) continue;
            write_file(dir / name, earlier->content);
            fs::last_write_time(dir / name, earlier->written);
        }
        std::optional<ScopedEnvironment> touch;
        if (c.touch) touch.emplace("STAND_IN_TOUCH", c.touch);
        OutputGuard guard;
        const auto outcome = convert_video(STAND_IN_ENGINE_PATH, (dir / "clip.mov").string(), guard);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_TRUE(outcome.program.succeeded());
        EXPECT_EQ(outcome.defect, c.defect);
        EXPECT_EQ(outcome.defective_part, c.defect.empty() ? "" : (dir / "clip_part000.mp4").string());
        EXPECT_EQ(read_file(dir / "clip.mov"), "source");
        if (c.second_part) {
            EXPECT_EQ(read_file(dir / "clip_part001.mp4"), c.second_part->content);
        }
    }
}

// After a failed run, what it wrote under a part's name and is not a whole MP4
// goes; whole parts and every file it did not write stay.
TEST(ConvertVideo, AFailedRunRemovesTheUnfinishedPartsItWroteAndKeepsTheRest) {
    const auto a_moment_ago = fs::file_time_type::clock::now() - std::chrono::milliseconds(500);
    const struct {
        const char* what;
        std::vector<std::pair<int, const std::string*>> before;  // parts there before the run: number, content
        std::string engine;                                      // the engine's lines; @ is the parts' stem
        Result result;
        std::vector<int> removed, kept, left;  // the part numbers removed, kept, and on disk afterwards
    } cases[] = {
        {"a part cut short, then a failure", {}, "cat cut > @000.mp4; exit 1", Result::engine_failed, {0}, {}, {}},
        {"an empty part, then a failure", {}, ": > @000.mp4; exit 1", Result::engine_failed, {0}, {}, {}},
        {"a whole part, then a failure", {}, "cat whole > @000.mp4; exit 1", Result::engine_failed, {}, {0}, {0}},
        {"whole parts, then unfinished ones, then a kill",
         {},
         "cat whole > @000.mp4; cat whole > @001.mp4; cat cut > @002.mp4; : > @003.mp4; kill -9 $$",
         Result::engine_failed,
         {2, 3},
         {0, 1},
         {0, 1}},
        {"success with a part cut short", {}, "cat cut > @000.mp4", Result::part_not_whole, {0}, {}, {}},
        {"an earlier run's broken parts, untouched",
         {{0, &cut_mp4}, {1, &cut_mp4}},
         "exit 1",
         Result::engine_failed,
         {},
         {},
         {0, 1}},
        {"an earlier run's part overwritten by a broken one",
         {{0, &whole_mp4}, {1, &cut_mp4}},
         "cat cut > @000.mp4; exit 1",
         Result::engine_failed,
         {0},
         {},
         {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        write_file(dir / "clip.mov", "source");
        write_file(dir / "whole", whole_mp4);
        write_file(dir / "cut", cut_mp4);
        const auto part = [&](int number) { return (dir / ("clip_part00" + std::to_string(number) + ".mp4")); };
        for (const auto& [number, content] : c.before) {
            write_file(part(number), *content);
            fs::last_write_time(part(number), a_moment_ago);
        }
        auto lines = c.engine;
        for (std::size_t at; (at = lines.find('@')) != std::string::npos;)
            lines.replace(at, 1, describe_command({(dir / "clip_part").string()}));
        const auto engine = script_engine(dir, "cd " + describe_command({dir.path().string()}) + "\n" + lines + "\n");
        OutputGuard guard;
        const auto outcome = convert_video(engine.string(), (dir / "clip.mov").string(), guard);
        EXPECT_EQ(outcome.result, c.result);
        const auto paths = [&](const std::vector<int>& numbers) {
            std::vector<std::string> list;
            list.reserve(numbers.size());
            for (const int number : numbers) list.push_back(part(number).string());
            return list;
        };
        EXPECT_EQ(outcome.parts_removed, paths(c.removed));
        EXPECT_EQ(outcome.parts_kept, paths(c.kept));
        for (int number = 0; number < 4; ++number) {
            SCOPED_TRACE(number);
            const bool left = std::find(c.left.begin(), c.left.end(), number) != c.left.end();
            EXPECT_EQ(fs::exists(part(number)), left);
        }
        for (const auto& [number, content] : c.before) {
            if (c.engine.find(std::to_string(number) + ".mp4") == std::string::npos) {
                EXPECT_EQ(read_file(part(number)), *content) << "a part the run did not write changed";
            }
        }
        EXPECT_EQ(read_file(dir / "clip.mov"), "source");
    }
}

// FFmpeg stopped with SIGTERM midway closes its part as a whole MP4; the run is
// stopped, not failed, and the part is kept.
TEST(ConvertVideo, AStoppedConversionKeepsTheWholePartFfmpegClosed) {
    TempDirectory dir;
    const auto source = dir / "clip.mkv";
    // A minute at 25 frames a second, scaled up to 720 lines: it takes FFmpeg
    // many seconds, and it is stopped after the first.
    make_test_video(source, 60, "testsrc=s=320x240:r=25");
    std::stop_source stop;
    FfmpegProgress progress;
    OutputGuard guard;
    const auto outcome = convert_video(
        ffmpeg(), source.string(), guard, {},
        [&](std::string_view bytes) {
            progress.add(bytes);
            if (progress.converted().value_or(0) >= 1) stop.request_stop();
        },
        stop.get_token());

    EXPECT_EQ(outcome.result, Result::stopped);
    EXPECT_TRUE(outcome.program.stop_asked);
    EXPECT_FALSE(outcome.program.ended_by_force);
    const auto part = dir / "clip_part000.mp4";
    EXPECT_EQ(outcome.parts_kept, std::vector<std::string>{part.string()});
    EXPECT_EQ(outcome.parts_removed, std::vector<std::string>{});
    EXPECT_EQ(mp4_defect(part.string()), "");
    const auto seconds = probe(part).duration;
    EXPECT_GT(seconds, 0);
    EXPECT_LT(seconds, 59) << "FFmpeg converted it all before it was stopped";
    EXPECT_EQ(files_in(dir.path()), (std::vector<std::string>{"clip.mkv", "clip_part000.mp4"}));
}

// Stopped while it waits for another conversion of the same parts, a conversion
// never starts FFmpeg, and neither does one whose stop came before it.
TEST(ConvertVideo, AStopBeforeFfmpegStartedLeavesTheSourceAlone) {
    TempDirectory dir;
    write_file(dir / "clip.mov", "source");
    ScopedEnvironment record("STAND_IN_ARGS", (dir / "args").string());
    ScopedEnvironment touch("STAND_IN_TOUCH", "1");
    OutputGuard guard;
    std::optional<OutputGuard::Claim> other(std::in_place, guard, output_key(output_names((dir / "clip.mp4").string())),
                                            std::stop_token{});
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request_stop();
    });
    const auto waited =
        convert_video(STAND_IN_ENGINE_PATH, (dir / "clip.mov").string(), guard, {}, {}, stop.get_token());
    other.reset();
    const auto late = convert_video(STAND_IN_ENGINE_PATH, (dir / "clip.mov").string(), guard, {}, {}, stop.get_token());
    for (const auto& outcome : {waited, late}) {
        EXPECT_EQ(outcome.result, Result::stopped);
        EXPECT_FALSE(outcome.engine_started());
    }
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"clip.mov"});
}

// FFmpeg's look at the source comes before the conversion: a stop while it
// looks ends it, and the conversion is not started.
TEST(ConvertVideo, AStopWhileTheSourceIsLookedAtStartsNoConversion) {
    TempDirectory dir;
    write_file(dir / "clip.mov", "source");
    const auto looking = dir / "looking", converted = dir / "converted";
    const auto engine =
        script_engine(dir, "if [ \"$1\" = -hide_banner ]; then\n  : > " + describe_command({looking.string()}) +
                               "\n  exec sleep 60\nfi\n: > " + describe_command({converted.string()}) + "\n");
    std::stop_source stop;
    std::jthread stopper([&] {
        while (!fs::exists(looking)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop.request_stop();
    });
    OutputGuard guard;
    const auto outcome = convert_video(engine.string(), (dir / "clip.mov").string(), guard, {}, {}, stop.get_token());
    EXPECT_EQ(outcome.result, Result::stopped);
    EXPECT_FALSE(outcome.engine_started());
    EXPECT_FALSE(fs::exists(converted)) << "the conversion was started after the stop";
}

// The source as FFmpeg found it when it started and as it is when FFmpeg ended.
TEST(ConvertVideo, ASourceChangedWhileItWasConvertedIsTold) {
    const struct {
        const char* what;
        std::string change;  // run by the engine, with the source as $3, before it writes its part
        bool changed;
    } cases[] = {
        {"left alone", "", false},
        {"read only", R"(cat "$3" > /dev/null)", false},
        {"truncated", R"(truncate -s 3 "$3")", true},
        {"appended to", R"(echo more >> "$3")", true},
        {"given another time, the same size", R"(touch -d '2001-02-03 04:05:06' "$3")", true},
        {"replaced by a file of another time",
         R"(printf 'SOURCE' > "$3.new"; touch -d '2001-02-03' "$3.new"; mv "$3.new" "$3")", true},
        {"deleted", R"(rm "$3")", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        write_file(dir / "clip.mov", "source");
        write_file(dir / "whole", whole_mp4);
        const auto engine =
            script_engine(dir, c.change + "\ncat " + describe_command({(dir / "whole").string()}) + " > " +
                                   describe_command({(dir / "clip_part000.mp4").string()}) + "\n");
        OutputGuard guard;
        const auto outcome = convert_video(engine.string(), (dir / "clip.mov").string(), guard);
        EXPECT_EQ(outcome.result, Result::finished);
        EXPECT_EQ(outcome.source_changed, c.changed);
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
    ScopedEnvironment logged("STAND_IN_LOG", log.string());
    ScopedEnvironment slow("STAND_IN_SLEEP_MS", "300");
    ScopedEnvironment touch("STAND_IN_TOUCH", "1");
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
        workers.emplace_back(
            [&, source] { EXPECT_TRUE(convert_video(STAND_IN_ENGINE_PATH, source, guard).succeeded()); });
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
