#pragma once

// Small real video sources for tests that need FFmpeg to do real work.

#include <string>

#include "engine/ffmpeg/engine_location.h"
#include "helpers/process_capture_posix.h"
#include "helpers/test_support.h"

namespace test_support {

// Writes a file of the given length: the lavfi video source (a test pattern at
// 1 fps unless told otherwise) encoded as H.264 (unless other encoder options
// are given), with a tone as AAC, in Matroska unless other muxer options are given.
inline void make_test_video(const fs::path& path, int seconds, const std::string& video = "testsrc=s=64x48:r=1",
                            const std::vector<std::string>& encoder = {"-c:v", "libx264", "-preset", "ultrafast"},
                            const std::vector<std::string>& muxer = {"-f", "matroska"}) {
    static const std::string ffmpeg = locate_ffmpeg();
    std::vector<std::string> command = {ffmpeg, "-v", "error", "-y", "-f",          "lavfi", "-i",
                                        video,  "-f", "lavfi", "-i", "sine=r=8000", "-t",    std::to_string(seconds)};
    command.insert(command.end(), encoder.begin(), encoder.end());
    command.insert(command.end(), {"-c:a", "aac", "-shortest"});
    command.insert(command.end(), muxer.begin(), muxer.end());
    command.push_back(path.string());
    capture_output(command);
}

// The length in seconds of the file's video stream, as ffprobe reads it.
inline double video_seconds(const fs::path& path) {
    return std::stod(capture_output({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=duration", "-of", "default=noprint_wrappers=1:nokey=1", path.string()}));
}

}  // namespace test_support
