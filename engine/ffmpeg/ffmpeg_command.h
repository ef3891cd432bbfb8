#pragma once

#include <string>
#include <vector>

#include "engine/ffmpeg/source_look.h"

// Where FFmpeg begins in the source and what it tells of the parts it writes.
struct SegmentRun {
    unsigned first_part = 0;     // the number the first part written gets
    unsigned start_seconds = 0;  // where in the source that part begins
    std::string part_list;       // the file FFmpeg lists each part in as it closes it; "" for none
};

// The full argument vector of one conversion, program first: re-encode to
// H.264 (8-bit 4:2:0, High profile) and AAC at 720 lines and cut into MP4 parts
// of exactly 900 seconds named by the pattern; run tells from which part on.
std::vector<std::string> ffmpeg_arguments(const std::string& ffmpeg_path, const std::string& file_path,
                                          const std::string& output_pattern, const SegmentRun& run = {});

// Changes whenever the arguments change what the parts hold, so that parts made
// with others are never joined to new ones.
constexpr int ffmpeg_arguments_version = 2;

// The video filter a source's look asks for: 720 lines high, width from the
// aspect ratio, for an ordinary source; before that interlaced frames made
// progressive, non-square pixels made square, and after it PQ or HLG
// tone-mapped to BT.709, so that cost is paid at 720 lines.
std::string video_filter(const SourceLook& look);

// The arguments of ffmpeg_arguments with the video filter of the source's look
// in place of scaling alone, and tone-mapped parts tagged BT.709. Leaves them
// as they are for an ordinary source.
void fit_to_source(std::vector<std::string>& arguments, const SourceLook& look);
