/*
 * Pins the exact argument vector that ffmpeg_arguments builds for a SegmentRun, so an added,
 * dropped or reordered option fails the test. The expectations grow from one base vector, into
 * which a helper splices the options that a list file or a later start brings.
 */
#include "engine/ffmpeg/ffmpeg_command.h"

#include <gtest/gtest.h>

namespace {

// Takes the vector by value, so from_zero and listed stay as they were and calls can be nested.
std::vector<std::string> with(std::vector<std::string> arguments, std::size_t at,
                              const std::vector<std::string>& added) {
    arguments.insert(arguments.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    return arguments;
}

TEST(FfmpegArguments, AreTheFixedVectorAroundThePathsAndTheRunsStart) {
    const std::vector<std::string> from_zero = {
        "/usr/bin/ffmpeg",
        "-y",
        "-i",
        "/v/my clip.mov",
        "-vf",
        "scale=-2:720",
        "-c:v",
        "libx264",
        "-preset",
        "fast",
        "-crf",
        "23",
        "-pix_fmt",
        "yuv420p",
        "-force_key_frames",
        "expr:gte(t,n_forced*900)",
        "-max_interleave_delta",
        "0",
        "-c:a",
        "aac",
        "-f",
        "segment",
        "-segment_time",
        "900",
        "-reset_timestamps",
        "1",
        "/v/my clip_part%03d.mp4",
    };
    const std::vector<std::string> listed = {"-segment_list", "/s/parts-1.parts.csv", "-segment_list_type", "csv"};
    // Index 26 of from_zero is the output pattern and index 2 is "-i", so options land just before
    // each. The insertion at 26 comes first, as two elements put in at 2 would move the pattern to
    // 28. Starts fall on whole 900-second parts: part 2 at 1800, part 12 at 10800.
    const struct {
        SegmentRun run;
        std::vector<std::string> expected;
    } cases[] = {
        {{}, from_zero},
        {{0, 0, "/s/parts-1.parts.csv"}, with(from_zero, 26, listed)},
        // The seek before the input, so that it is exact; the numbers go on.
        {{2, 1800, "/s/parts-1.parts.csv"},
         with(with(from_zero, 26, with(listed, 0, {"-segment_start_number", "2"})), 2, {"-ss", "1800"})},
        {{12, 10800, ""}, with(with(from_zero, 26, {"-segment_start_number", "12"}), 2, {"-ss", "10800"})},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ffmpeg_arguments("/usr/bin/ffmpeg", "/v/my clip.mov", "/v/my clip_part%03d.mp4", test.run),
                  test.expected)
            << test.run.first_part;
}

}  // namespace
