#pragma once

#include <string>

// UTF-8 text with every letter that has a capital in the Latin, Greek and
// Cyrillic alphabets made capital, so that names that a file system ignoring
// letter case takes for one ("CLIP_part000.mp4", "clip_part000.mp4") compare
// equal. Other characters and bytes that are not UTF-8 stay as they are.
std::string fold_letter_case(const std::string& text);

// The name with its letters folded as this system's file systems fold them: by
// the system's own upper-casing on Windows, which covers every script NTFS
// folds, and by fold_letter_case elsewhere.
std::string fold_name_as_file_system(const std::string& name);
