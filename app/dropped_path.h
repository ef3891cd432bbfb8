#pragma once

#include <string>
#include <string_view>

#include "engine/path_rules.h"

// One element of a drop, made into a path: removes one enclosing pair of braces
// with any white space around it, then normalises lexically. White space at the
// ends of an element without braces is kept under POSIX rules, where it is part
// of the name, and trimmed under Windows rules.
std::string normalize_dropped_path(std::string_view dropped, PathRules rules = native_path_rules);

// Lexical normalisation only (never touches the file system): separators
// collapsed, "." removed, ".." folded, trailing separator dropped, "" -> ".".
// Under Windows rules a relative path whose first name reads as a drive ("a:b")
// keeps a ".\" in front of it.
std::string normalize_path_lexically(std::string_view path, PathRules rules = native_path_rules);
