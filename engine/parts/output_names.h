#pragma once

#include <string>
#include <string_view>

#include "engine/files/path_rules.h"

// The names one conversion derives from its source path.
struct OutputNames {
    std::string directory;       // everything before the last separator; a root keeps its own
    std::string filename;        // last component, extension included
    std::string name;            // filename without its last extension
    std::string output_pattern;  // FFmpeg segment template: directory / name + "_part%03d.mp4"
};

// Splits file_path (split_path, stem) and builds the output pattern. Every "%"
// that comes from the source's directory or name is doubled, so FFmpeg's
// template reads it as a literal.
OutputNames output_names(std::string_view file_path, PathRules rules = native_path_rules);

// The path of the part with this number, as FFmpeg names it from the pattern:
// directory / name + "_part" + the number in three digits or more + ".mp4".
std::string part_path(const OutputNames& names, unsigned number, PathRules rules = native_path_rules);
