/*
 * Checks how a SourceLook changes the conversion. fit_to_source edits an argument vector already
 * built by ffmpeg_arguments, putting in the filter chain that video_filter makes for that look.
 * The tests cover the vector first, then the order of the filters and the peak handed to the tone
 * mapper.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/ffmpeg/ffmpeg_command.h"

namespace {

// The other fields keep their defaults, so a test sets just what it is about.
SourceLook pq_look() {
    SourceLook look;
    look.transfer = SourceLook::Transfer::pq;
    return look;
}

TEST(FitToSource, LeavesAnOrdinarySourcesArgumentsAsTheyAre) {
    const auto plain = ffmpeg_arguments("/usr/bin/ffmpeg", "/v/clip.mov", "/v/clip_part%03d.mp4");
    auto arguments = plain;
    fit_to_source(arguments, SourceLook{});
    EXPECT_EQ(arguments, plain);
}

// A source may itself be named "-vf": the filter replaced is the one after it,
// and the pattern stays the last argument.
TEST(FitToSource, ReplacesTheFilterAfterTheSourceAndTagsToneMappedParts) {
    auto arguments = ffmpeg_arguments("ffmpeg", "-vf", "-vf_part%03d.mp4");
    fit_to_source(arguments, pq_look());
    // Index 3 is the source, here itself "-vf", so the search starts at 4 to find the option and
    // not the path.
    const auto filter = std::find(arguments.begin() + 4, arguments.end(), "-vf");
    ASSERT_NE(filter, arguments.end());
    EXPECT_EQ(arguments[3], "-vf");
    EXPECT_EQ(*(filter + 1), video_filter(pq_look()));
    // These six must directly follow the filter's value: filter is the option, filter + 1 its
    // value, and the tags fill filter + 2 to filter + 7.
    EXPECT_EQ(std::vector<std::string>(filter + 2, filter + 8),
              (std::vector<std::string>{"-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709"}));
    EXPECT_EQ(arguments.back(), "-vf_part%03d.mp4");
}

// Deinterlacing sees the source's fields, so it comes before scaling; the
// float stages after it, at 720 lines.
TEST(VideoFilter, DeinterlacesFirstAndToneMapsAfterScaling) {
    auto look = pq_look();
    look.interlaced = true;
    look.aspect_num = 64;
    look.aspect_den = 45;
    const auto filter = video_filter(look);
    const auto deinterlace = filter.find("bwdif="), scale = filter.find("zscale=w="), tonemap = filter.find("tonemap=");
    // Position 0 means that nothing at all stands before the deinterlacer.
    EXPECT_EQ(deinterlace, 0u) << filter;
    EXPECT_LT(scale, tonemap) << filter;
    EXPECT_NE(filter.find("setsar=1"), std::string::npos) << filter;
}

// The peak is divided by a reference white of 203 nits: 1000 / 203 = 4.926. For 100 nits the
// quotient would be 0.493, but 1.000 is expected, so the value does not go below reference white.
TEST(VideoFilter, TakesThePeakInUnitsOfReferenceWhite) {
    auto look = pq_look();
    EXPECT_EQ(video_filter(look).find(":peak="), std::string::npos) << "no peak told, none given";
    look.peak_nits = 1000;
    EXPECT_NE(video_filter(look).find(":peak=4.926,"), std::string::npos) << video_filter(look);
    look.peak_nits = 100;
    EXPECT_NE(video_filter(look).find(":peak=1.000,"), std::string::npos) << video_filter(look);
}

}  // namespace
