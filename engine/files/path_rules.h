#pragma once

// Which system's path rules a pure path function follows. Production code uses
// native_path_rules; tests pass both so Linux runs cover the Windows rules too.
enum class PathRules { posix, windows };

#ifdef _WIN32
inline constexpr PathRules native_path_rules = PathRules::windows;
#else
inline constexpr PathRules native_path_rules = PathRules::posix;
#endif
