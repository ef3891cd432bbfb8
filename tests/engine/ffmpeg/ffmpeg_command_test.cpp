#include "engine/ffmpeg/ffmpeg_command.h"

#include <gtest/gtest.h>

namespace {

TEST(FfmpegArguments, AreTheFixedVectorAroundTheThreePaths) {
    const std::vector<std::string> expected = {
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
    EXPECT_EQ(ffmpeg_arguments("/usr/bin/ffmpeg", "/v/my clip.mov", "/v/my clip_part%03d.mp4"), expected);
}

}  // namespace
