#pragma once

#include <string_view>

// What a drop target answers a drag source, in OLE's numbers (DROPEFFECT_*), for
// the drop targets of our own on Windows (pure, built everywhere).
namespace drop_effect {

inline constexpr unsigned long none = 0, copy = 1, move = 2, link = 4;

// Over a target that takes files: copy when the drag carries files and its source
// lets them be copied, otherwise none. Never move: a source told its files were
// moved may delete them.
unsigned long while_dragged(bool carries_files, unsigned long allowed);

// For the drop itself, given what the drop's handler answered ("copy", or
// "refuse_drop" as tkdnd's handlers say).
unsigned long when_dropped(bool carries_files, unsigned long allowed, std::string_view handler_answer);

}  // namespace drop_effect
