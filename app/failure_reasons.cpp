#include "app/failure_reasons.h"

#include <array>
#include <vector>

#include "engine/files/shown_text.h"
#include "engine/process/output_tail.h"

namespace {

// Stand in for the names in a line while it is matched.
constexpr std::string_view source_mark = "\x01";
constexpr std::string_view name_mark = "\x02";

enum class Match {
    source_says,  // the whole line is the source's name, ": " and the words
    line_ends,    // the line ends with the words (FFmpeg puts the system's error last)
    line_holds,   // the words stand anywhere in the line
};

struct Reason {
    Match match;
    std::string_view words;
    std::string_view sentence;
};

constexpr std::string_view not_a_video =
    "This file is not a video that FFmpeg can read, or it is damaged: cut short, or not completely copied or "
    "downloaded.";
constexpr std::string_view empty_file = "The file is empty (0 bytes): it may not have finished copying or downloading.";
constexpr std::string_view disk_full =
    "The disk is full. Free some space on it, or copy the file to a disk with room, and drop it again.";
constexpr std::string_view read_only =
    "The parts cannot be written in this folder: the disk is read-only. Copy the file to a folder you can write "
    "to, and drop it from there.";
constexpr std::string_view folder_denied =
    "The parts cannot be written in this folder: permission denied. Copy the file to a folder you can write to, "
    "and drop it from there.";
constexpr std::string_view source_denied = "This file cannot be read: the system denied access to it.";
constexpr std::string_view parts_name_too_long =
    "The parts' names would be too long for this disk. Give the file a shorter name, or move it to a folder with "
    "a shorter path, and drop it again.";
constexpr std::string_view source_name_too_long =
    "The file's name or path is too long for the system. Give it a shorter name, or move it to a folder with a "
    "shorter path, and drop it again.";

// First match wins: the system's errors, which say what to do, before FFmpeg's
// reading of the data. The Microsoft C runtime, which FFmpeg uses on Windows,
// words a few errors differently.
constexpr std::array reasons = {
    Reason{Match::line_ends, "No space left on device", disk_full},
    Reason{Match::line_ends, "Read-only file system", read_only},
    Reason{Match::source_says, "Permission denied", source_denied},
    Reason{Match::line_ends, "Permission denied", folder_denied},
    Reason{Match::source_says, "File name too long", source_name_too_long},
    Reason{Match::source_says, "Filename too long", source_name_too_long},
    Reason{Match::line_ends, "File name too long", parts_name_too_long},
    Reason{Match::line_ends, "Filename too long", parts_name_too_long},
    Reason{Match::source_says, "No such file or directory",
           "The file was not there when FFmpeg opened it: it was moved, renamed or deleted."},
    Reason{Match::source_says, "Is a directory", folder_reason},
    Reason{Match::line_ends, "Invalid data found when processing input", not_a_video},
    Reason{Match::line_ends, "moov atom not found", not_a_video},
    Reason{Match::source_says, "Invalid argument", not_a_video},
    // The mp4 muxer refuses an H.264 stream only when it is a still cover picture.
    Reason{Match::line_holds, "Could not find tag for codec h264 in stream",
           "This file has no video: its only picture is a still cover image, as music files carry."},
    Reason{Match::line_ends, "does not contain any stream",
           "This file holds no picture or sound that FFmpeg can convert."},
};

// Built anew rather than replaced in place: GCC 12 warns falsely (-Wrestrict) of
// an overlap inside std::string::replace once this is inlined at -O2.
void replace_all(std::string& text, std::string_view what, std::string_view with) {
    if (what.empty()) return;
    std::string result;
    std::size_t from = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        result.append(text, from, at - from).append(with);
        from = at + what.size();
    }
    text = result.append(text, from);
}

bool matches(const Reason& reason, std::string_view line) {
    switch (reason.match) {
        case Match::source_says:
            return line.size() == source_mark.size() + 2 + reason.words.size() && line.starts_with(source_mark) &&
                   line.substr(source_mark.size(), 2) == ": " && line.ends_with(reason.words);
        case Match::line_ends:
            return line.ends_with(reason.words);
        case Match::line_holds:
            return line.find(reason.words) != std::string_view::npos;
    }
    return false;
}

}  // namespace

std::optional<std::string> failure_reason(std::string_view last_lines, std::string_view source,
                                          std::string_view output_pattern, bool source_empty) {
    std::string masked(last_lines);
    replace_all(masked, shown_name(source), source_mark);
    // The pattern, and the part names FFmpeg makes of it; longest first.
    const auto names = quoted_texts({std::string(output_pattern)});
    for (const auto& name : names) replace_all(masked, shown_name(name), name_mark);

    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= masked.size();) {
        const auto end = std::min(masked.find('\n', start), masked.size());
        lines.push_back(std::string_view(masked).substr(start, end - start));
        start = end + 1;
    }
    for (const auto& reason : reasons)
        for (const auto line : lines)
            if (matches(reason, line))
                return std::string(source_empty && reason.sentence == not_a_video ? empty_file : reason.sentence);
    return std::nullopt;
}
