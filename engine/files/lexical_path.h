#pragma once

#include <string>
#include <string_view>

#include "engine/files/path_rules.h"

// Path rules worked out on the text alone, never touching the file system, under
// either system's rules so Linux tests cover Windows too. Windows accepts "/" as
// well as "\" everywhere; "\" is the one it writes.

bool is_separator(char c, PathRules rules);
char preferred_separator(PathRules rules);

// Whether text begins with a drive such as "C:" (Windows rules only).
bool starts_with_drive(std::string_view text, PathRules rules);

// The start of a path that no split cuts into and no ".." climbs out of: POSIX
// "/" or exactly "//" (three or more slashes are "/"); Windows "\", "C:", "C:\",
// "\\server\share\" and "\\?\UNC\server\share\". rooted: it ends in a root, so a
// ".." right after it climbs nowhere ("C:" lets them pile up, "C:\" does not).
struct PathRoot {
    std::string_view prefix;
    bool rooted = false;
};
PathRoot path_root(std::string_view path, PathRules rules);

// A path cut at its last separator. directory loses its trailing separators but
// a root keeps its own ("/clip.mp4" gives "/"); it is "" when there is none.
struct PathSplit {
    std::string directory;
    std::string file_name;  // "" when the path ends in a separator
};
PathSplit split_path(std::string_view path, PathRules rules);

std::string parent_directory(std::string_view path, PathRules rules = native_path_rules);
std::string file_name(std::string_view path, PathRules rules = native_path_rules);

// file_name without its last extension. A leading dot belongs to the name
// (".hidden" stays), and so does every dot of a name made only of dots.
std::string_view stem(std::string_view file_name);

// directory and file joined by the preferred separator; none is added after an
// empty directory, a bare drive such as "C:", or a directory that ends in one.
std::string join_path(std::string_view directory, std::string_view file, PathRules rules = native_path_rules);

// Separators collapsed (and made "\" under Windows rules), "." removed, ".."
// folded, trailing separator dropped, "" -> ".". A relative Windows path whose
// first name reads as a drive ("a:b") keeps a ".\" in front of it. Windows'
// literal "\\?\" and "\\.\" paths, which it does not parse, stay as they are.
std::string normalize_path_lexically(std::string_view path, PathRules rules = native_path_rules);
