#pragma once

#include <cstdio>

// A property of the code under test that an input broke: says which, then traps,
// so libFuzzer reports the input as a crash and keeps it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            __builtin_trap();                                                                      \
        }                                                                                          \
    } while (false)
