#pragma once

#include <optional>
#include <string>
#include <string_view>

// What went wrong with a conversion, as FFmpeg's own last lines say it, in one
// plain sentence (and what to do, where there is something). Only failures that
// FFmpeg or the system names are recognised; for anything else there is none.
//
// last_lines: as OutputTail shows them; source and output_pattern: the paths
// FFmpeg was given, whose shown forms in the lines are read as names, never as
// words, so a file named after a message cannot forge it. source_empty: the
// source held no bytes, which FFmpeg reads as data it cannot make out.
std::optional<std::string> failure_reason(std::string_view last_lines, std::string_view source,
                                          std::string_view output_pattern, bool source_empty);

// The reason for a source that was a folder, whatever FFmpeg said of it: on
// Windows it says a folder is not there.
inline constexpr std::string_view folder_reason = "This is a folder, not a video file.";
