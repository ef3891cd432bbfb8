#include "engine/ffmpeg/ffmpeg_command.h"

#include <algorithm>
#include <cmath>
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

namespace {

// BT.2408's HDR reference white: linear light is taken in units of it, so that
// it becomes SDR white and everything brighter is what the curve compresses.
constexpr double reference_white_nits = 203;

std::string thousandths(double value) {
    const auto scaled = static_cast<long long>(std::lround(value * 1000));
    auto fraction = std::to_string(scaled % 1000);
    fraction.insert(0, 3 - fraction.size(), '0');
    return std::to_string(scaled / 1000) + "." + fraction;
}

}  // namespace

std::string video_filter(const SourceLook& look) {
    std::string filter;
    // Each frame from its two fields, and only frames flagged interlaced: the
    // frame rate stays, a 1080i50 source gives 25 frames a second.
    if (look.interlaced) filter += "bwdif=mode=send_frame:parity=auto:deint=interlaced,";
    // Square pixels: the width is 720 lines times the display aspect ratio, even.
    const std::string width = look.square_pixels() ? "-2" : "2*trunc(360*dar+0.5)";
    const std::string square = look.square_pixels() ? "" : ",setsar=1";
    if (!look.hdr()) return filter + "scale=" + width + ":720" + square;
    // zscale scales to 720 lines before its float stages, and in the same pass
    // takes the picture to linear light in BT.709 primaries, with HDR reference
    // white as 1. Mobius keeps everything up to half reference white as it is
    // and eases the rest towards the peak: white and mid-grey land where SDR has
    // them (hable darkens both). No desaturation: skin and skies lie below
    // reference white, which it would leave alone, and it costs a tenth more.
    filter += "zscale=w=" + width + ":h=720:filter=bicubic:tin=";
    filter += look.transfer == SourceLook::Transfer::pq ? "smpte2084" : "arib-std-b67";
    filter += ":min=" + look.matrix + ":pin=" + look.primaries + ":t=linear:npl=203:p=bt709";
    filter += ",format=gbrpf32le,tonemap=mobius:param=0.5:desat=0";
    if (look.peak_nits) filter += ":peak=" + thousandths(std::max(*look.peak_nits / reference_white_nits, 1.0));
    filter += ",zscale=t=bt709:m=bt709:r=tv,format=yuv420p" + square;
    return filter;
}

void fit_to_source(std::vector<std::string>& arguments, const SourceLook& look) {
    if (look.ordinary()) return;
    // The first "-vf" after the source, which may itself be named "-vf".
    auto input = std::find(arguments.begin(), arguments.end(), "-i");
    if (input == arguments.end() || arguments.end() - input < 2) return;
    auto filter = std::find(input + 2, arguments.end(), "-vf");
    if (filter == arguments.end() || filter + 1 == arguments.end()) return;
    *(filter + 1) = video_filter(look);
    if (!look.hdr()) return;
    arguments.insert(filter + 2, {"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"});
}
