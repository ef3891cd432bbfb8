#pragma once

#include <string>
#include <tuple>

#include "engine/parts/output_names.h"

// What two conversions that would write the same parts have in common, however
// their sources are spelt.
struct OutputKey {
    std::string folder;  // the parts' folder: its folder_identity, else its absolute path
    std::string stem;    // the parts' stem, letter case folded
    bool operator==(const OutputKey&) const = default;
    bool operator<(const OutputKey& other) const { return std::tie(folder, stem) < std::tie(other.folder, other.stem); }
};

// The folder by its identity, so that links, "..", a second mount of it and, on
// Windows, other letter case or a short 8.3 name all meet; the stem without
// letter case on every system, since a case-sensitive system may hold a card or
// share whose file system ignores case. A folder without an identity (it does
// not exist, and FFmpeg will fail there) is taken by its lexical absolute path.
OutputKey output_key(const OutputNames& names);
