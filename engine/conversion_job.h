#pragma once

#include <string>

#include "engine/output_guard.h"

// Converts one source into 720-line H.264/AAC MP4 parts of 900 seconds, written
// beside it as <name>_part000.mp4, ... Blocks until FFmpeg has ended; waits first
// while another conversion holds the same parts in guard.
// Throws std::runtime_error with the user's text when the source does not exist
// (FFmpeg is then not started) or when FFmpeg fails.
void convert_video(const std::string& ffmpeg_path, const std::string& file_path, OutputGuard& guard);
