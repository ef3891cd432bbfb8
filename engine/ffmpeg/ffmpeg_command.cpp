#include "engine/ffmpeg/ffmpeg_command.h"

std::vector<std::string> ffmpeg_arguments(const std::string& ffmpeg_path, const std::string& file_path,
                                          const std::string& output_pattern) {
    return {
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
        "-c:a",
        "aac",
        "-f",
        "segment",
        "-segment_time",
        "900",  // cut at the first key frame after every 15 minutes
        "-reset_timestamps",
        "1",  // every part starts at time zero
        output_pattern,
    };
}
