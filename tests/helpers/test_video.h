#pragma once

// Small real video sources for tests that need FFmpeg to do real work.

#include <string>
#include <vector>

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

// A source whose every frame shows its number: one frame every five seconds
// (400 in 2,000 s), the left half's brightness telling the number's units of
// twenty and the right half's the twenties; with silence as its sound, which
// FFmpeg's AAC encoder takes far faster than a tone.
inline void make_numbered_video(const fs::path& path, int seconds) {
    static const std::string ffmpeg = locate_ffmpeg();
    const std::string picture =
        "color=c=black:s=64x48:r=1/5,format=yuv420p,"
        "geq=lum='if(lt(X,W/2),16+10*mod(N,20),16+10*floor(N/20))':cb=128:cr=128";
    capture_output({ffmpeg,      "-v",
                    "error",     "-y",
                    "-f",        "lavfi",
                    "-i",        picture,
                    "-f",        "lavfi",
                    "-i",        "anullsrc=r=8000:cl=mono",
                    "-t",        std::to_string(seconds),
                    "-c:v",      "libx264",
                    "-preset",   "ultrafast",
                    "-c:a",      "aac",
                    "-shortest", "-f",
                    "matroska",  path.string()});
}

// The numbers make_numbered_video's frames show, in the order a file holds them.
inline std::vector<int> frame_numbers(const fs::path& path) {
    static const std::string ffmpeg = locate_ffmpeg();
    // Each frame averaged down to 2 x 2 pixels: four bytes of brightness, the
    // left ones first, then two of colour.
    const auto frames = capture_output({ffmpeg, "-v", "error", "-i", path.string(), "-vf",
                                        "scale=2:2:flags=area,format=yuv420p", "-f", "rawvideo", "-"});
    std::vector<int> numbers;
    const auto step = [](unsigned char level) { return (static_cast<int>(level) - 16 + 5) / 10; };
    for (std::size_t at = 0; at + 6 <= frames.size(); at += 6)
        numbers.push_back(step(static_cast<unsigned char>(frames[at])) +
                          20 * step(static_cast<unsigned char>(frames[at + 1])));
    return numbers;
}

// The length in seconds of the file's video stream, as ffprobe reads it.
inline double video_seconds(const fs::path& path) {
    return std::stod(capture_output({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                     "stream=duration", "-of", "default=noprint_wrappers=1:nokey=1", path.string()}));
}

}  // namespace test_support
