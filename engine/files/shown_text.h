#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text from outside (file names, a child's output) made safe to lay out in a
// box: it can neither break a line, move the cursor, ring the bell, turn text
// around, nor fill the screen.

// Control characters written visibly as "\n", "\r", "\t" or "\xHH" (C0 and
// DEL), "\u0085" (C1) and "\u202E" (the bidirectional overrides and isolates);
// invalid UTF-8 bytes become U+FFFD.
std::string escape_controls(std::string_view text);

// text cut in the middle to at most longest characters, its start and end kept
// with "…" between. text must be valid UTF-8 (as escape_controls gives it).
std::string shorten_middle(std::string_view text, std::size_t longest);

// A name as a box shows it: escaped, then shortened to at most longest characters.
std::string shown_name(std::string_view name, std::size_t longest = 80);
