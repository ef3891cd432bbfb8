#pragma once

#include <string>
#include <vector>

// The full argument vector of one conversion, program first: re-encode to
// H.264 (8-bit 4:2:0, High profile) and AAC at 720 lines and cut into 900-second
// MP4 parts named by the pattern.
std::vector<std::string> ffmpeg_arguments(const std::string& ffmpeg_path, const std::string& file_path,
                                          const std::string& output_pattern);
