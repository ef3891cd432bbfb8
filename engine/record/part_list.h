#pragma once

#include <string_view>
#include <vector>

// Where each part FFmpeg has closed starts and ends, in seconds of its output,
// read from the list its segment muxer writes in csv form (-segment_list_type
// csv): one line "name,start,end" as it closes each part (pure). Only whole
// lines count: the last may still be being written. Reading stops at a line
// that does not end in two numbers, so nothing after it is taken on trust.
struct ListedPart {
    double start = 0;
    double end = 0;
};
std::vector<ListedPart> listed_parts(std::string_view list);
