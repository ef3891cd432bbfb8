// Each kind of source through the whole conversion with a real FFmpeg, and what
// its part then measures: HDR brought to ordinary BT.709 brightness and tags,
// interlaced video made progressive, non-square pixels made square, and an
// ordinary source's part the same bytes as the plain command gives. The sources
// are made and the parts measured with the same FFmpeg (on Windows the one the
// ZIP carries), read through its own report and raw frames.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "engine/conversion_job.h"
#include "engine/ffmpeg/ffmpeg_command.h"
#include "engine/parts/output_names.h"
#include "engine/process/child_process.h"
#include "helpers/test_support.h"

#ifndef _WIN32
#include "engine/ffmpeg/engine_location.h"
#endif

namespace {

using namespace test_support;

const std::string& ffmpeg() {
#ifdef _WIN32
    static const std::string path = QUENFOLD_BUNDLED_FFMPEG_PATH;
#else
    static const std::string path = locate_ffmpeg();
#endif
    return path;
}

// What FFmpeg wrote to its standard error; the test fails when it failed,
// save for a run that only opens a file.
std::string run_ffmpeg(std::vector<std::string> arguments, bool only_opens = false) {
    arguments.insert(arguments.begin(), {ffmpeg(), "-hide_banner", "-nostdin"});
    std::string report;
    const auto outcome = run_program(arguments, {}, [&report](std::string_view bytes) { report.append(bytes); });
    if (!only_opens) {
        EXPECT_TRUE(outcome.succeeded()) << describe_command(arguments) << "\n" << report;
    }
    return report;
}

// A test picture at 640x360 on dark grey, in cells of 160x180 each holding a
// patch of 120x120: white, 18 % grey (117 of 16-235, BT.709's curve), a light
// and a dark skin tone, and sky blue.
const std::string picture =
    "color=c=0x404040:s=640x360:r=25:d=0.2,format=rgb24,"
    "drawbox=x=20:y=30:w=120:h=120:c=0xFFFFFF:t=fill,"
    "drawbox=x=180:y=30:w=120:h=120:c=0x767676:t=fill,"
    "drawbox=x=340:y=30:w=120:h=120:c=0xE0AC8C:t=fill,"
    "drawbox=x=500:y=30:w=120:h=120:c=0x8D5524:t=fill,"
    "drawbox=x=20:y=210:w=120:h=120:c=0x3070C0:t=fill";
enum Patch { white, grey, light_skin, dark_skin, sky };

// The picture as HDR with BT.2408's reference white at 203 nits: SDR white is
// HDR reference white, and everything else in proportion, in linear light.
std::vector<std::string> hdr_picture(const std::string& transfer) {
    return {"-f",
            "lavfi",
            "-i",
            picture +
                ",scale=out_color_matrix=bt709:out_range=tv,format=yuv420p,"
                "setparams=range=tv:color_primaries=bt709:color_trc=bt709:colorspace=bt709,"
                "zscale=t=linear:npl=203,format=gbrpf32le,zscale=p=bt2020,zscale=t=" +
                transfer + ":m=bt2020nc:r=tv:npl=203,format=yuv420p10le",
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-crf",
            "1",
            "-color_primaries",
            "bt2020",
            "-color_trc",
            transfer,
            "-colorspace",
            "bt2020nc"};
}

struct Row {
    const char* name;
    const char* file;
    std::vector<std::string> made_by;  // FFmpeg's arguments before the file's name
    int width;                         // of the part, 720 lines high
    bool hdr = false;                  // tone-mapped: the picture's patches measured, tagged BT.709
    bool picture = false;              // the test picture: its patches measured
    bool interlaced = false;           // 1080i50 top field first, 0.4 s: 10 progressive frames
    bool ordinary = false;             // the part is that of the plain command
};

const Row rows[] = {
    {"PQ", "pq.mp4", hdr_picture("smpte2084"), 1280, true, true},
    {"HLG", "hlg.mp4", hdr_picture("arib-std-b67"), 1280, true, true},
    {"Interlaced1080i50TopFieldFirst",
     "camcorder.ts",
     {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=50:d=0.4,tinterlace=interleave_top,fieldorder=tff", "-flags",
      "+ildct+ilme", "-top", "1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"},
     1280,
     false,
     false,
     true},
    {"Pal16By9",
     "pal.mpg",
     {"-f", "lavfi", "-i", "testsrc2=s=720x576:r=25:d=0.2,setsar=64/45", "-c:v", "mpeg2video"},
     1280},
    {"Dvd4By3",
     "dvd.mpg",
     {"-f", "lavfi", "-i", "testsrc2=s=720x480:r=30000/1001:d=0.2,setsar=8/9", "-c:v", "mpeg2video"},
     960},
    {"OrdinaryPicture",
     "picture.mkv",
     {"-f", "lavfi", "-i", picture + ",scale=out_color_matrix=bt709:out_range=tv,format=yuv420p", "-c:v", "libx264",
      "-preset", "ultrafast", "-crf", "1", "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"},
     1280,
     false,
     true,
     false,
     true},
    {"Ordinary4By3WithSound",
     "talk.mov",
     {"-f", "lavfi", "-i", "testsrc2=s=640x480:r=25:d=0.4", "-f", "lavfi", "-i", "sine=r=48000:d=0.4", "-c:v",
      "libx264", "-preset", "ultrafast", "-c:a", "aac"},
     960,
     false,
     false,
     false,
     true},
};

// The part's video stream line as FFmpeg reports it: "Video: h264 (High) ...,
// yuv420p(tv, bt709, progressive), 1280x720 [SAR 1:1 DAR 16:9], ...".
std::string video_line(const fs::path& file) {
    auto report = run_ffmpeg({"-i", utf8_text(file)}, true);
    const auto video = report.find(": Video: ");
    if (video == std::string::npos) return report;
    return report.substr(video, report.find('\n', video) - video);
}

// The first frame's planes as FFmpeg decodes them into pixel_format.
std::string first_frame(const fs::path& part, const fs::path& scratch, const std::string& pixel_format) {
    run_ffmpeg({"-y", "-v", "error", "-i", utf8_text(part), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                pixel_format, utf8_text(scratch)});
    return read_file(scratch);
}

// The mean of one channel (of channels interleaved) over a patch's middle, in
// a 1280-pixel-wide part: its cells are 320x360, the patch 240x240 inside.
double patch_mean(const std::string& frame, int channels, int channel, Patch patch) {
    const int column = patch % 4, row = patch / 4;
    const int left = 320 * column + 80, top = 360 * row + 100;
    double sum = 0;
    int count = 0;
    for (int y = top; y < top + 160; ++y)
        for (int x = left; x < left + 160; ++x, ++count)
            sum +=
                static_cast<unsigned char>(frame.at((static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)) *
                                                        static_cast<std::size_t>(channels) +
                                                    static_cast<std::size_t>(channel)));
    return sum / count;
}

// How near a to b, as the PSNR of their luma over the whole length.
double psnr(const fs::path& a, const fs::path& b) {
    const auto report = run_ffmpeg({"-i", utf8_text(a), "-i", utf8_text(b), "-lavfi", "psnr", "-f", "null", "-"});
    const auto at = report.find("average:");
    if (at == std::string::npos) return 0;
    const auto value = report.substr(at + 8, report.find(' ', at) - at - 8);
    return value == "inf" ? 1000 : std::strtod(value.c_str(), nullptr);
}

int frame_count(const fs::path& file, const fs::path& scratch) {
    run_ffmpeg({"-y", "-v", "error", "-i", utf8_text(file), "-map", "0:v", "-c", "copy", "-f", "framemd5",
                utf8_text(scratch)});
    int frames = 0;
    std::size_t at = 0;
    const auto sums = read_file(scratch);
    for (std::size_t end; (end = sums.find('\n', at)) != std::string::npos; at = end + 1)
        if (sums[at] != '#') ++frames;
    return frames;
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class EachSourceLooksRight : public testing::TestWithParam<Row> {};

TEST_P(EachSourceLooksRight, InItsPart) {
    const auto& row = GetParam();
    TempDirectory dir;
    const auto source = dir / row.file;
    auto making = row.made_by;
    making.insert(making.begin(), {"-y", "-v", "error"});
    making.push_back(utf8_text(source));
    run_ffmpeg(making);

    OutputGuard guard;
    const auto outcome = convert_video(ffmpeg(), utf8_text(source), guard);
    ASSERT_EQ(outcome.result, ConversionOutcome::Result::finished) << outcome.program.last_lines;
    EXPECT_FALSE(outcome.colours_unconverted);
    const auto part = utf8_path(part_path(output_names(utf8_text(source)), 0));

    const auto line = video_line(part);
    EXPECT_NE(line.find(", " + std::to_string(row.width) + "x720 [SAR 1:1 DAR "), std::string::npos) << line;
    EXPECT_NE(line.find(row.hdr ? "yuv420p(tv, bt709, progressive)" : "progressive)"), std::string::npos) << line;

    if (row.picture) {
        const auto luma = first_frame(part, dir / "frame.gray", "gray");
        EXPECT_GE(patch_mean(luma, 1, 0, white), 200);
        EXPECT_NEAR(patch_mean(luma, 1, 0, grey), 117, 10);
        const auto rgb = first_frame(part, dir / "frame.rgb", "rgb24");
        for (const auto patch : {light_skin, dark_skin, sky})
            for (int channel = 0; channel < 3; ++channel) {
                SCOPED_TRACE("patch " + std::to_string(patch) + ", channel " + std::to_string(channel));
                EXPECT_GT(patch_mean(rgb, 3, channel, patch), 4);
                EXPECT_LT(patch_mean(rgb, 3, channel, patch), 251);
            }
    }

    if (row.interlaced) {
        // 25 whole frames a second, and nearer to the source deinterlaced
        // first than to the source scaled as it is, its two fields together.
        EXPECT_EQ(frame_count(part, dir / "frames.md5"), 10);
        const auto as_is = dir / "as_is.mkv", deinterlaced = dir / "deinterlaced.mkv";
        for (const auto& [reference, filter] :
             {std::pair{as_is, std::string("scale=-2:720")},
              std::pair{deinterlaced, std::string("bwdif=mode=send_frame,scale=-2:720")}})
            run_ffmpeg({"-y", "-v", "error", "-i", utf8_text(source), "-vf", filter, "-c:v", "libx264", "-preset",
                        "fast", "-crf", "23", "-pix_fmt", "yuv420p", utf8_text(reference)});
        EXPECT_GT(psnr(part, deinterlaced), psnr(part, as_is) + 3);
    }

    if (row.ordinary) {
        // The same source through the command alone, beside it.
        const auto plain = dir / "plain";
        fs::create_directory(plain);
        fs::copy_file(source, plain / row.file);
        const auto names = output_names(utf8_text(plain / row.file));
        run_program(ffmpeg_arguments(ffmpeg(), utf8_text(plain / row.file), names.output_pattern));
        EXPECT_EQ(read_file(part), read_file(utf8_path(part_path(names, 0)))) << "the part differs from the plain one";
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, EachSourceLooksRight, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

}  // namespace
