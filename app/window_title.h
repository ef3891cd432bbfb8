#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/running_conversions.h"

// The window's title, which task bars, Alt-Tab and screen readers show of it (pure).

inline constexpr std::string_view program_title = "Quenfold (720p + 15min)";

// Which file converts, in two pieces so that the name alone can be shortened:
// {"clip.mov", " (2 of 5)"} for one conversion of a batch, {"clip.mov", ""}
// for a batch of one, {"", "3 of 12 files"} for several conversions. The name
// is the file's own, unescaped.
struct WhatConverts {
    std::string name;
    std::string place;
};
WhatConverts what_converts(const ConversionProgress& progress);

// At rest program_title; while converting what and how far, before it:
// "42% · clip.mov (2 of 5) – …" for one conversion, "42% · 3 of 12 files – …"
// for several; percent is nullopt where no figure can be had.
std::string window_title(const ConversionProgress& progress, std::optional<int> percent);
