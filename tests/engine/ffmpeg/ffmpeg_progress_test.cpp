/*
 * Feeds captured FFmpeg log text to FfmpegProgress and checks the two figures it draws from it:
 * the length of the source and the time converted so far. The object keeps state between calls to
 * add, so the same text is given in pieces of several sizes and must give the same answer. The
 * parsing of a single time by ffmpeg_seconds is tested on its own at the end, since it accepts
 * values that the progress then adjusts.
 */
#include "engine/ffmpeg/ffmpeg_progress.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// FFmpeg 5.1's header for a Matroska source whose metadata reads like its
// header and its statistics, cut short after the stream listings.
const std::string header =
    "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\n"
    "  built with gcc 12 (Debian 12.2.0-14+deb12u1)\n"
    "  libavutil      57. 28.100 / 57. 28.100\n"
    "Input #0, matroska,webm, from 'a.mkv':\n"
    "  Metadata:\n"
    "    title           : Duration: 09:00:00.00\n"
    "    COMMENT         : frame= 1 time=08:00:00.00\n"
    "    ENCODER         : Lavf59.27.100\n"
    "  Duration: 00:47:03.13, start: 0.000000, bitrate: 62 kb/s\n"
    "  Stream #0:0: Video: h264 (High 4:4:4 Predictive), yuv444p(tv, progressive), 64x48 [SAR 1:1 DAR 4:3], 5 fps\n"
    "    Metadata:\n"
    "      DURATION        : 00:47:03.128000000\n"
    "  Stream #0:1: Audio: aac (LC), 8000 Hz, mono, fltp\n"
    "Stream mapping:\n"
    "  Stream #0:0 -> #0:0 (h264 (native) -> h264 (libx264))\n"
    "Press [q] to stop, [?] for help\n"
    "[segment @ 0x56062629d380] Opening 'a_part000.mp4' for writing\n"
    "Output #0, segment, to 'a_part%03d.mp4':\n"
    "  Metadata:\n"
    "    title           : Duration: 09:00:00.00\n"
    "  Stream #0:0: Video: h264, yuv444p(tv, progressive), 960x720 [SAR 1:1 DAR 4:3], q=2-31, 5 fps, 10240 tbn\n";

// Ends in a carriage return, not a line feed, because FFmpeg redraws its statistics in place; a
// reader that waited for a line feed would see no progress until the end.
std::string statistics(const std::string& time) {
    return "frame=  250 fps= 48 q=29.0 size=N/A time=" + time + " bitrate=N/A dup=1 drop=0 speed=9.58x    \r";
}

// An empty optional means that the progress must report no value at all, which is not the same as
// reporting 0.
struct Case {
    const char* what;
    std::string output;
    std::optional<double> duration, converted;
};

void expect_read(const Case& c, FfmpegProgress& progress) {
    // Presence is compared first and with ASSERT, which leaves this helper on a mismatch, so that
    // neither optional is dereferenced while empty.
    ASSERT_EQ(progress.duration().has_value(), c.duration.has_value());
    if (c.duration) {
        EXPECT_NEAR(*progress.duration(), *c.duration, 1e-6);
    }
    ASSERT_EQ(progress.converted().has_value(), c.converted.has_value());
    if (c.converted) {
        EXPECT_NEAR(*progress.converted(), *c.converted, 1e-6);
    }
}

TEST(FfmpegProgress, ReadsTheSourceLengthAndTheTimeConvertedInPiecesOfAnySize) {
    // The header's 00:47:03.13, which is 2823.13 seconds.
    const double length = 47 * 60 + 3.13;
    // The converted time is the latest one read and is not capped at the length: 00:47:03.20 gives
    // 2823.2 although the source is stated as 2823.13. For the MP4 and Matroska inputs the start
    // is taken off the stated length, so 120 - 99.976009 leaves 20.023991 seconds, and a start of
    // -0.023220 adds to it, 100.02 becoming 100.04322. For MPEG-TS the stated 20.02 is already the
    // span and its start of 101.376778 is left out.
    const Case cases[] = {
        {"nothing yet", "", std::nullopt, std::nullopt},
        {"the header alone", header, length, std::nullopt},
        {"a statistics line", header + statistics("00:00:10.00"), length, 10.0},
        {"the latest of its redraws", header + statistics("00:00:10.00") + statistics("00:15:02.52"), length, 902.52},
        {"the last one, ended by a line feed",
         header + statistics("00:46:59.00") +
             "frame= 16 fps=0.0 q=-1.0 Lsize=N/A time=00:47:03.20 bitrate=N/A speed=4.32x    \n"
             "video:55kB audio:10kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown\n",
         length, 2823.2},
        {"a line not yet ended is not read", header + "frame=  250 fps= 48 q=29.0 size=N/A time=00:00:1", length,
         std::nullopt},
        {"audio only", header + "size=     256kB time=00:00:08.00 bitrate= 262.1kbits/s speed=16x    \r", length, 8.0},
        {"no time yet", header + statistics("N/A"), length, std::nullopt},
        {"no time later keeps the last", header + statistics("00:00:10.00") + statistics("N/A"), length, 10.0},
        {"a time before the start counts as nought", header + statistics("-00:00:00.04"), length, 0.0},
        {"carriage return and line feed",
         "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':\r\n  Duration: 01:02:03.50, start: 0.000000\r\n" +
             statistics("00:01:00.00"),
         3723.5, 60.0},
        {"a pipe or live source has no length",
         "Input #0, mpegts, from 'pipe:':\n  Duration: N/A, start: 1.400000, bitrate: N/A\n  Program 1 \n" +
             statistics("00:00:01.00"),
         std::nullopt, 1.0},
        {"only the first input's length counts",
         "Input #0, hls, from 'list.m3u8':\n  Duration: N/A, start: 0.000000, bitrate: N/A\n"
         "Input #1, wav, from 'b.wav':\n  Duration: 00:10:00.00, bitrate: 128 kb/s\n",
         std::nullopt, std::nullopt},
        {"a length after the inputs is not the source's",
         "Output #0, mp4, to 'out.mp4':\n  Duration: 00:10:00.00, start: 0.000000\n", std::nullopt, std::nullopt},
        {"a hundred hours and more",
         "Input #0, matroska,webm, from 'long.mkv':\n  Duration: 123:00:00.00, start: 0.000000\n" +
             statistics("100:30:00.00"),
         123 * 3600.0, 100 * 3600 + 1800.0},
        // Each made with -output_ts_offset 100 from a 20 s source.
        {"MP4 states its length from time 0",
         "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'off.mp4':\n  Duration: 00:02:00.00, start: 99.976009, bitrate: 43 "
         "kb/s\n",
         120 - 99.976009, std::nullopt},
        {"so does Matroska",
         "Input #0, matroska,webm, from 'off.mkv':\n  Duration: 00:02:00.00, start: 99.977000, bitrate: 43 kb/s\n",
         120 - 99.977, std::nullopt},
        {"MPEG-TS states the span from its start",
         "Input #0, mpegts, from 'off.ts':\n  Duration: 00:00:20.02, start: 101.376778, bitrate: 53 kb/s\n", 20.02,
         std::nullopt},
        {"an MP4 starting a little before 0",
         "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'a.mp4':\n  Duration: 00:01:40.02, start: -0.023220, bitrate: 9 "
         "kb/s\n",
         100.02 + 0.02322, std::nullopt},
        {"a length of nought tells nothing", "Input #0, wav, from 'a.wav':\n  Duration: 00:00:00.00, bitrate: 0\n",
         std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        // Pieces of 1 byte break up each word, number and CR LF pair, 7 cuts at shifting places,
        // and 4096 holds each of these outputs whole. A result that depends on where a read
        // happened to end fails in one of them.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            // A new object for each piece size, as a length or time kept from the run before would
            // hide a failure to read it.
            FfmpegProgress progress;
            // substr shortens the last piece to what is left, and an empty output makes no call to
            // add at all.
            for (std::size_t at = 0; at < c.output.size(); at += piece) progress.add(c.output.substr(at, piece));
            expect_read(c, progress);
        }
    }
}

// A stream's metadata can run to any length; what follows it is still read.
TEST(FfmpegProgress, AnOverlongLineDoesNotHideWhatFollows) {
    FfmpegProgress progress;
    progress.add(header);
    // The line comes after the header, so the length is already known, and is far longer than the
    // lines around it. Its line feed must still be recognised as its end, or the statistics that
    // follow would be taken for more of the comment.
    progress.add("    comment         : " + std::string(100'000, 'x') + "\n");
    progress.add(statistics("00:00:10.00"));
    // Stops the test here if there is no time, since the next line dereferences it.
    ASSERT_TRUE(progress.converted());
    EXPECT_EQ(*progress.converted(), 10.0);
}

TEST(FfmpegProgress, ReadsTimesAsFfmpegWritesThem) {
    // The whole text must be a time, so a trailing "x" or a missing seconds field gives nothing.
    // Minutes and seconds of 61 are refused while hours may run on: 1000:00:00.5 is 1000 * 3600 +
    // 0.5 = 3600000.5. The sign is kept here, giving -0.04, whereas FfmpegProgress reports the
    // same text as 0.
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"00:00:00.00", 0.0},           {"00:47:03.13", 2823.13},      {"-00:00:00.04", -0.04},
        {"1000:00:00.5", 3600000.5},    {"N/A", std::nullopt},         {"", std::nullopt},
        {"00:61:00.00", std::nullopt},  {"00:00:61.00", std::nullopt}, {"00:00", std::nullopt},
        {"00:00:01.00x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto seconds = ffmpeg_seconds(c.text);
        // Also guards the dereference below, as a refused text leaves the optional empty.
        ASSERT_EQ(seconds.has_value(), c.seconds.has_value());
        if (c.seconds) {
            EXPECT_NEAR(*seconds, *c.seconds, 1e-9);
        }
    }
}

}  // namespace
