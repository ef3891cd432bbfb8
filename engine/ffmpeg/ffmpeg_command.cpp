#include "engine/ffmpeg/ffmpeg_command.h"

#include <iterator>

namespace {

// A seek before the input is exact: FFmpeg decodes from the key frame before
// the time and drops what comes before it, so the first frame is the first at
// or after it, as at the cut of a conversion from the start.
std::vector<std::string> seek_arguments(const SegmentRun& run) {
    if (run.start_seconds == 0) return {};
    return {"-ss", std::to_string(run.start_seconds)};
}

std::vector<std::string> segment_run_arguments(const SegmentRun& run) {
    std::vector<std::string> arguments;
    if (run.first_part != 0)
        arguments.insert(arguments.end(), {"-segment_start_number", std::to_string(run.first_part)});
    // A line for each part as it is closed, with its start and end: what was
    // made is known even after a power cut.
    if (!run.part_list.empty())
        arguments.insert(arguments.end(), {"-segment_list", run.part_list, "-segment_list_type", "csv"});
    return arguments;
}

}  // namespace

std::vector<std::string> ffmpeg_arguments(const std::string& ffmpeg_path, const std::string& file_path,
                                          const std::string& output_pattern, const SegmentRun& run) {
    std::vector<std::string> arguments = {
        ffmpeg_path,
        "-y",  // overwrite parts of an earlier run without asking
        "-i",
        file_path,
        "-vf",
        "scale=-2:720",  // 720 lines high, width from the aspect ratio, even
        "-c:v",
        "libx264",
        "-preset",
        "fast",
        "-crf",
        "23",
        // libx264 otherwise keeps a 10-bit, 4:2:2 or 4:4:4 source's format, in
        // profiles (High 10, High 4:2:2, High 4:4:4) that most players and
        // hardware decoders cannot play; 8-bit 4:2:0 is the High profile.
        "-pix_fmt",
        "yuv420p",
        // A key frame at each multiple of 900 s, so that the cut falls there
        // rather than at libx264's next key frame (up to a minute later at one
        // frame a second)...
        "-force_key_frames",
        "expr:gte(t,n_forced*900)",
        // ... and each packet written in time order, so that the encoder's
        // delay does not let a minute of sound into a part ahead of its picture.
        "-max_interleave_delta",
        "0",
        "-c:a",
        "aac",
        "-f",
        "segment",
        "-segment_time",
        "900",  // cut at the first frame at or after every 15 minutes
        "-reset_timestamps",
        "1",  // every part starts at time zero
        output_pattern,
    };
    const auto seek = seek_arguments(run);
    arguments.insert(arguments.begin() + 2, seek.begin(), seek.end());
    const auto segments = segment_run_arguments(run);
    arguments.insert(std::prev(arguments.end()), segments.begin(), segments.end());
    return arguments;
}
