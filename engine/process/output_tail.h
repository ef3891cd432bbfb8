#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// What a child writes to its standard error, reduced to the few last lines worth
// showing a user. Left out are progress redraws (a line ended by a lone carriage
// return, or one that starts with "frame=" or "size=" and holds "time="), blank
// lines and indented ones (FFmpeg's banner and stream listings).
//
// The child quotes its arguments (file names) whole, whatever they hold, so a
// line break inside a quoted argument does not end a line, and a quoted argument
// is shown as a name (see shown_name): escaped and shortened. FFmpeg's log
// writes the control bytes other than \b, \t, \n, \v, \f and \r as "?", so an
// argument printed that way is recognised as well.
class OutputTail {
public:
    explicit OutputTail(const std::vector<std::string>& quoted = {});

    // The next bytes as they came, in pieces of any size.
    void add(std::string_view bytes);

    // The last lines that read as a failure or, when none does, the last lines:
    // at most four, control characters escaped, invalid UTF-8 replaced by U+FFFD,
    // each shortened in the middle to 150 characters, joined by "\n"; "" when
    // nothing is left. Whether a line reads as a failure is judged without the
    // quoted texts in it.
    std::string summary() const;

private:
    // Follows the stream for one quoted text (Knuth-Morris-Pratt), to tell a
    // line break inside it from one that ends a line.
    struct Follower {
        std::string text;
        std::vector<std::uint32_t> fallback;
        std::size_t matched = 0;
        bool step(char c);  // whether c continues a match of text
    };

    void keep(std::string line);
    std::string shown(std::string_view line) const;
    std::string without_quotes(std::string_view line) const;

    struct Quoted {
        std::string printed;  // as it stands in the output
        std::string name;     // as it was given
    };
    const Quoted* quoted_at(std::string_view rest) const;

    std::vector<Quoted> quoted;       // longest first
    std::vector<Follower> followers;  // those of quoted that hold a line break
    std::string partial;              // the line being received
    std::string held;                 // a line ended by "\r": a redraw unless "\n" follows
    bool after_return = false;
    std::deque<std::string> lines;
};

// The texts a child started with argv may quote: each argument, and for one
// that holds a printf pattern (FFmpeg's part names), its text before the first
// "%" conversion, with "%%" read as "%".
std::vector<std::string> quoted_texts(const std::vector<std::string>& argv);
