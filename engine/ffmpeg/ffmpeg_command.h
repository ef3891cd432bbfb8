#pragma once

#include <string>
#include <vector>

#include "engine/ffmpeg/source_look.h"

// The full argument vector of one conversion, program first: re-encode to
// H.264 (8-bit 4:2:0, High profile) and AAC at 720 lines and cut into 900-second
// MP4 parts named by the pattern.
std::vector<std::string> ffmpeg_arguments(const std::string& ffmpeg_path, const std::string& file_path,
                                          const std::string& output_pattern);

// The video filter a source's look asks for: 720 lines high, width from the
// aspect ratio, for an ordinary source; before that interlaced frames made
// progressive, non-square pixels made square, and after it PQ or HLG
// tone-mapped to BT.709, so that cost is paid at 720 lines.
std::string video_filter(const SourceLook& look);

// The arguments of ffmpeg_arguments with the video filter of the source's look
// in place of scaling alone, and tone-mapped parts tagged BT.709. Leaves them
// as they are for an ordinary source.
void fit_to_source(std::vector<std::string>& arguments, const SourceLook& look);
