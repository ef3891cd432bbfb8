#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What FFmpeg reports of a source's first video stream when it only opens it:
// what decides whether its picture needs more than scaling to look right in
// 8-bit BT.709 parts. Whatever the report does not tell is taken as ordinary.
struct SourceLook {
    enum class Transfer { ordinary, pq, hlg };
    Transfer transfer = Transfer::ordinary;
    std::string matrix = "bt2020nc";   // the source's colour matrix and primaries
    std::string primaries = "bt2020";  // where an HDR source names them; BT.2020 otherwise
    bool interlaced = false;           // field order top or bottom first, either way coded
    int aspect_num = 1;                // sample aspect ratio
    int aspect_den = 1;
    std::optional<double> peak_nits;          // content light level or mastering display peak
    std::optional<int> dolby_vision_profile;  // from a Dolby Vision configuration record

    bool hdr() const { return transfer != Transfer::ordinary; }
    bool square_pixels() const { return aspect_num == aspect_den; }
    bool ordinary() const { return !hdr() && !interlaced && square_pixels(); }
};

// FFmpeg's report (its standard error) on opening file_path: the input header,
// its stream lines and their side data. Only what follows the header naming
// file_path is read, so a file name cannot pass for a stream line.
SourceLook read_source_look(std::string_view report, std::string_view file_path);

// The command that makes FFmpeg open file_path and report it, and convert
// nothing: it ends with a failure status once it has told the streams.
std::vector<std::string> source_look_arguments(const std::string& ffmpeg_path, const std::string& file_path);
