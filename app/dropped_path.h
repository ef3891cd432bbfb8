#pragma once

#include <string>
#include <string_view>

#include "engine/files/path_rules.h"

// One element of a drop, made into a path: removes one enclosing pair of braces
// with any white space around it, then normalises lexically
// (normalize_path_lexically). White space at the ends of an element without
// braces is kept under POSIX rules, where it is part of the name, and trimmed
// under Windows rules.
std::string normalize_dropped_path(std::string_view dropped, PathRules rules = native_path_rules);
