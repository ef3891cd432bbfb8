#pragma once

// How far the stand-in engine has read its source, as every system's progress
// figure must tell it: the engine reads read_bytes of a source of size bytes
// (STAND_IN_READ_BYTES) and holds it open while the test samples.

#include <cstddef>
#include <cstdint>

namespace test_support {

struct ReadCase {
    const char* what;
    std::size_t size;
    const char* read_bytes;
    bool through_pipe;  // STAND_IN_READ_THROUGH_PIPE (POSIX): the engine never holds the file
    bool known;         // whether a figure can be had
    std::uint64_t bytes_read;
};

// The cases of every system.
inline constexpr ReadCase read_cases[] = {
    {"opened, nothing read yet", 40000, "0", false, true, 0},
    {"part read", 40000, "12288", false, true, 12288},
    {"read to the end and still running", 40000, "40000", false, true, 40000},
    {"an empty file has no size to measure against", 0, "0", false, false, 0},
};

}  // namespace test_support
