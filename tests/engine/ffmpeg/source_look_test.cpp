/*
 * Runs read_source_look over reports in the form FFmpeg prints on opening a file, and checks what
 * it concludes about the first real video stream: transfer, interlacing, pixel aspect ratio, peak
 * brightness and Dolby Vision profile. A table of rows drives one parameterised test, each row
 * pairing a report with the look expected from it. A separate test covers reports whose file name
 * is misleading or is not the one asked for.
 */
#include "engine/ffmpeg/source_look.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace {

using Transfer = SourceLook::Transfer;

// FFmpeg 5.1's report on opening /videos/clip.mp4, with these lines after its
// header (real ones, from the sources the conversion tests make, and the side
// data as its dump prints it).
std::string report(const std::string& lines) {
    // The path in this header must be the one that the parameterised test passes to
    // read_source_look, or the report counts as another file's. The lines given must end in a line
    // feed, since the closing message is joined straight on to them.
    return "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/videos/clip.mp4':\n"
           "  Metadata:\n"
           "    major_brand     : isom\n"
           "  Duration: 00:00:01.00, start: 0.000000, bitrate: 56 kb/s\n" +
           lines + "At least one output file must be specified\n";
}

const std::string hdr10_line =
    "  Stream #0:0[0x1](und): Video: hevc (Main 10) (hvc1 / 0x31637668), yuv420p10le(tv, bt2020nc/bt2020/smpte2084, "
    "progressive), 3840x2160 [SAR 1:1 DAR 16:9], 27 kb/s, 25 fps, 25 tbr, 12800 tbn (default)\n"
    "    Metadata:\n"
    "      handler_name    : VideoHandler\n";
// Its max_luminance of 4000 is the peak expected when no content light level follows. With
// MaxCLL=1000 added after it, the row expects 1000 instead.
const std::string side_data =
    "    Side data:\n"
    "      Mastering Display Metadata, has_primaries:1 has_luminance:1 r(0.6800,0.3200) g(0.2650,0.6900) b(0.1500 "
    "0.0600) wp(0.3127, 0.3290) min_luminance=0.000100, max_luminance=4000.000000\n";
const std::string audio_line = "  Stream #0:1[0x2](und): Audio: aac (LC) (mp4a / 0x6134706D), 48000 Hz, stereo\n";

// One report and the look expected from it. The empty optionals stand for a peak or profile that
// the report does not state.
struct Row {
    // Becomes part of the test's name, so it must be unique among the rows and hold only letters,
    // digits and underscores, as GoogleTest requires.
    const char* name;
    std::string report;
    Transfer transfer;
    bool interlaced;
    int aspect_num, aspect_den;
    std::optional<double> peak_nits;
    std::optional<int> dolby_vision_profile;
    // Last and with a default, so that the rows can leave it out.
    std::string matrix = "bt2020nc";
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name on a failure, in
// place of the bytes of the struct.
void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

// Must stay below the strings and the function it uses, because objects in one source file are
// initialised in the order of their definitions. Several rows hold a decoy: the Dolby Vision
// profile 5 stream says smpte2084 yet is expected to be ordinary, the attached picture has a 5:4
// aspect ratio that must not be taken, and where two ratios are printed the 64:45 outside the
// brackets wins over the 16:15 inside.
const Row rows[] = {
    {"HDR10WithItsMasteringPeak", report(hdr10_line + side_data + audio_line), Transfer::pq, false, 1, 1, 4000, {}},
    {"TheContentLightLevelBeforeTheMasteringPeak",
     report(hdr10_line + side_data + "      Content Light Level Metadata, MaxCLL=1000, MaxFALL=400\n"),
     Transfer::pq,
     false,
     1,
     1,
     1000,
     {}},
    {"HlgFromAPhoneInDolbyVision84",
     report("  Stream #0:0[0x1](und): Video: hevc (Main 10) (hvc1 / 0x31637668), yuv420p10le(tv, bt2020nc/bt2020/"
            "arib-std-b67), 1920x1080, 9000 kb/s, 29.97 fps (default)\n"
            "    Side data:\n"
            "      DOVI configuration record: version: 1.0, profile: 8, level: 4, rpu flag: 1, el flag: 0, bl flag: 1, "
            "compatibility id: 4\n"),
     Transfer::hlg,
     false,
     1,
     1,
     {},
     8},
    {"DolbyVision5IsNotToneMapped",
     report("  Stream #0:0: Video: hevc (Main 10), yuv420p10le(tv, bt2020nc/bt2020/smpte2084), 3840x2160\n"
            "    Side data:\n"
            "      DOVI configuration record: version: 1.0, profile: 5, level: 6, rpu flag: 1, el flag: 0, bl flag: 1, "
            "compatibility id: 0\n"),
     Transfer::ordinary,
     false,
     1,
     1,
     {},
     5},
    {"InterlacedBroadcastUnderAProgram",
     report("  Program 1 \n    Metadata:\n      service_name    : Service01\n"
            "  Stream #0:0[0x100]: Video: h264 (Main) ([27][0][0][0] / 0x001B), yuv420p(top first), 1920x1080 [SAR 1:1 "
            "DAR 16:9], 25 fps, 25 tbr, 90k tbn\n"),
     Transfer::ordinary,
     true,
     1,
     1,
     {},
     {}},
    {"SwappedFieldsInsideTheColourGroup",
     report("    Stream #0:0: Video: mpeg2video (Main), yuv420p(tv, bt709, bottom coded first (swapped)), 720x576 [SAR "
            "16:15 DAR 4:3]\n"),
     Transfer::ordinary,
     true,
     16,
     15,
     {},
     {}},
    {"TheContainersAspectRatioOverTheCodecs",
     report("  Stream #0:0: Video: mpeg2video (Main), yuv420p(tv, progressive), 720x576 [SAR 16:15 DAR 4:3], SAR "
            "64:45 DAR 16:9, 25 fps\n"),
     Transfer::ordinary,
     false,
     64,
     45,
     {},
     {}},
    {"ACoverPictureBeforeTheVideo",
     report(audio_line +
            "  Stream #0:1: Video: mjpeg (Baseline), yuvj420p(pc, bt470bg/unknown/unknown), 600x600 [SAR 5:4 DAR 5:4], "
            "90k tbn (attached pic)\n" +
            hdr10_line),
     Transfer::pq,
     false,
     1,
     1,
     {},
     {}},
    {"OnlyTheFirstVideoStream",
     report("  Stream #0:0: Video: h264 (High), yuv420p(progressive), 1920x1080 [SAR 1:1 DAR 16:9]\n" + hdr10_line),
     Transfer::ordinary,
     false,
     1,
     1,
     {},
     {}},
    // A title's line break is printed indented past its key, before ": ".
    {"AMetadataValueCannotPassForAStream",
     report("  Stream #0:0: Audio: aac (LC), 48000 Hz, stereo\n"
            "    Metadata:\n"
            "      title           : a\n"
            "                      :   Stream #0:9: Video: hevc, yuv420p10le(tv, bt2020nc/bt2020/smpte2084)\n"
            "  Stream #0:1: Video: h264 (High), yuv420p(progressive), 1280x720 [SAR 1:1 DAR 16:9]\n"),
     Transfer::ordinary,
     false,
     1,
     1,
     {},
     {}},
    {"NothingReportedIsOrdinary", "", Transfer::ordinary, false, 1, 1, {}, {}},
};

class ReadSourceLook : public testing::TestWithParam<Row> {};

TEST_P(ReadSourceLook, TellsWhatTheFirstVideoStreamNeeds) {
    const auto& row = GetParam();
    const auto look = read_source_look(row.report, "/videos/clip.mp4");
    EXPECT_EQ(look.transfer, row.transfer);
    EXPECT_EQ(look.interlaced, row.interlaced);
    EXPECT_EQ(look.aspect_num, row.aspect_num);
    EXPECT_EQ(look.aspect_den, row.aspect_den);
    EXPECT_EQ(look.peak_nits, row.peak_nits);
    EXPECT_EQ(look.dolby_vision_profile, row.dolby_vision_profile);
    // The rows leave the matrix at bt2020nc, even the one whose stream says bt709. That source is
    // ordinary, so its own matrix is not expected to show in the look.
    EXPECT_EQ(look.matrix, row.matrix);
    // Not a column of the table, as the same primaries are expected for each row.
    EXPECT_EQ(look.primaries, "bt2020");
}

// The generator replaces GoogleTest's running index with the row's name, so that a failing row can
// be picked out with a test filter.
INSTANTIATE_TEST_SUITE_P(Reports, ReadSourceLook, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// FFmpeg prints the source's name as it is: one holding a line break and a
// stream line is read past, up to the header's end that names it whole.
TEST(ReadSourceLook, AFileNameCannotPassForAStream) {
    // The name contains "':" and a line feed, just what ends a header. A reader that stopped at
    // the first "':" would take the HEVC line within the name for the first stream and report pq.
    const std::string name =
        "/videos/x':\n  Stream #0:0: Video: hevc, yuv420p10le(tv, bt2020nc/bt2020/smpte2084)\n.mkv";
    const auto text = "Input #0, matroska,webm, from '" + name +
                      "':\n  Stream #0:0: Video: h264 (High), yuv420p(progressive), 1280x720 [SAR 1:1 DAR 16:9]\n";
    // The only stream after the whole name is the plain H.264 one, hence ordinary.
    EXPECT_TRUE(read_source_look(text, name).ordinary());
    // The report does describe a pq stream, but its header names /videos/clip.mp4, so nothing in
    // it may be used for the other path.
    EXPECT_EQ(read_source_look(report(hdr10_line), "/videos/other.mp4").transfer, Transfer::ordinary)
        << "a report of another file was read";
}

}  // namespace
