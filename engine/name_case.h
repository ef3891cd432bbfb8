#pragma once

#include <string>

// Whether the file system tells names apart by letter case. Windows and macOS's
// default volumes do not: there "CLIP_part000.mp4" and "clip_part000.mp4" are
// one file.
enum class NameCase { sensitive, ignored };

#if defined(_WIN32) || defined(__APPLE__)
inline constexpr NameCase native_name_case = NameCase::ignored;
#else
inline constexpr NameCase native_name_case = NameCase::sensitive;
#endif

// UTF-8 text with every letter that has a capital in the Latin, Greek and
// Cyrillic alphabets made capital, so that names the file system takes for one
// compare equal. Other characters and bytes that are not UTF-8 stay as they are.
std::string fold_letter_case(const std::string& text);

// The name with its letters folded as this system's file systems fold them: by
// the system's own upper-casing on Windows, which covers every script NTFS
// folds, and by fold_letter_case elsewhere.
std::string fold_name_as_file_system(const std::string& name);

// The form under which a name is compared under these rules.
std::string comparable_name(const std::string& name, NameCase name_case);
