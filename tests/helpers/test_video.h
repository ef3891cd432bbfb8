#pragma once

// Small real video sources for tests that need FFmpeg to do real work.

#include <string>

#include "engine/engine_location.h"
#include "helpers/test_support.h"

namespace test_support {

// Writes a Matroska file of the given length: the lavfi video source (a test
// pattern at 1 fps unless told otherwise) encoded as H.264, with a tone as AAC.
inline void make_test_video(const fs::path& path, int seconds, const std::string& video = "testsrc=s=64x48:r=1") {
    static const std::string ffmpeg = locate_ffmpeg();
    capture_output({ffmpeg, "-v",       "error",      "-y",        "-f",          "lavfi", "-i",
                    video,  "-f",       "lavfi",      "-i",        "sine=r=8000", "-t",    std::to_string(seconds),
                    "-c:v", "libx264",  "-preset",    "ultrafast", "-c:a",        "aac",   "-shortest",
                    "-f",   "matroska", path.string()});
}

}  // namespace test_support
