#include "engine/read_position.h"

// A system with no known way to look at another process's descriptors: the
// figure cannot be had, and whoever shows it says so rather than guess.
std::optional<std::uint64_t> ReadPosition::bytes_read() {
    return std::nullopt;
}

// Nothing is kept open between calls here.
void ReadPosition::CloseOpened::operator()(Opened*) const {}
