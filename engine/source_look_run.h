#pragma once

#include <stop_token>
#include <string>

#include "engine/ffmpeg/source_look.h"

// Runs FFmpeg on file_path only to have it report the source (see
// source_look_arguments), and reads its report. It reads no more of the file
// than FFmpeg needs to tell its streams, which the conversion reads again
// from the system's cache. Ordinary when FFmpeg could not start, could not
// open the source or was stopped. Throws only what run_program throws.
SourceLook look_at_source(const std::string& ffmpeg_path, const std::string& file_path,
                          const std::stop_token& stop = {});
