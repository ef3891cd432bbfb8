#pragma once

#include <string>

#include "engine/child_process.h"
#include "engine/output_guard.h"

// Converts one source into 720-line H.264/AAC MP4 parts of 900 seconds, written
// beside it as <name>_part000.mp4, ... Blocks until FFmpeg has ended; waits first
// while another conversion holds the same parts in guard. on_started, when given,
// gets FFmpeg's process id once it runs, and on_output its standard error (see
// run_program).
// Throws std::runtime_error with the user's text when the source does not exist
// (FFmpeg is then not started), when FFmpeg fails, or when it reported success
// without leaving whole parts: part 000 and each part after it that this run
// wrote must be a complete MP4 file.
void convert_video(const std::string& ffmpeg_path, const std::string& file_path, OutputGuard& guard,
                   const StartedHandler& on_started = {}, const OutputHandler& on_output = {});
