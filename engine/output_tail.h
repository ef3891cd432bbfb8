#pragma once

#include <deque>
#include <string>
#include <string_view>

// What a child writes to its standard error, reduced to the few last lines worth
// showing a user. Left out are progress redraws (a line ended by a lone carriage
// return, or one that starts with "frame=" or "size=" and holds "time="), blank
// lines and indented ones (FFmpeg's banner and stream listings).
class OutputTail {
public:
    // The next bytes as they came, in pieces of any size.
    void add(std::string_view bytes);

    // The last lines that read as a failure or, when none does, the last lines:
    // at most four, each shortened in the middle to 150 characters, invalid UTF-8
    // replaced by U+FFFD, joined by "\n"; "" when nothing is left.
    std::string summary() const;

private:
    void keep(std::string line);

    std::string partial;  // the line being received
    std::string held;     // a line ended by "\r": a redraw unless "\n" follows
    bool after_return = false;
    std::deque<std::string> lines;
};
