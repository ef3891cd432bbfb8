#pragma once

#include <string>
#include <string_view>

#include "app/dropped_path.h"
#include "engine/files/lexical_path.h"

// What every path that normalize_dropped_path returns must satisfy, whatever it
// was given; shared by the targets whose input ends up there.
void check_normalized_path(std::string_view dropped, PathRules rules);
