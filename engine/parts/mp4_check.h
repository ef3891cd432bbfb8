#pragma once

#include <string>

// What is wrong with the MP4 file at path (UTF-8), "" when it is whole: its
// top-level boxes add up exactly to the file's size, and exactly one of them is
// the movie box ("moov"), which FFmpeg writes last. Reads only box headers.
std::string mp4_defect(const std::string& path);
