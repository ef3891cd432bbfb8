#pragma once

#include <string>
#include <vector>

// After a failed run: what became of the parts it wrote.
struct PartCleanup {
    std::vector<std::string> removed;  // not whole MP4 files, so removed
    std::vector<std::string> kept;     // whole, so kept
};

// Removes each of parts (paths a failed run wrote, UTF-8) that is not a whole
// MP4 file (see mp4_defect) and keeps the whole ones. A part that cannot be
// removed is in neither list.
PartCleanup remove_unfinished_parts(const std::vector<std::string>& parts);
