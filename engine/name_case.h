#pragma once

#include <string>

// UTF-8 text with every letter that has a capital in the Latin, Greek and
// Cyrillic alphabets made capital, so that names that a file system ignoring
// letter case takes for one ("CLIP_part000.mp4", "clip_part000.mp4") compare
// equal. Other characters and bytes that are not UTF-8 stay as they are.
std::string fold_letter_case(const std::string& text);
