#include "engine/files/error_text_posix.h"

#include <cstring>
#ifndef __GLIBC__
#include <mutex>
#endif

namespace {

// strerror_r comes in a GNU flavour (returns the text) and an XSI flavour
// (fills the buffer); these overloads accept whichever the C library declares.
[[maybe_unused]] std::string error_text_from(char* text, const char*) {
    return text;
}

[[maybe_unused]] std::string error_text_from(int result, const char* buffer) {
    return result == 0 ? std::string(buffer) : std::string("Unknown error");
}

}  // namespace

// Not strerror, which may answer in a buffer that other threads share.
std::string error_text(int error) {
    char buffer[256] = {};
    return error_text_from(strerror_r(error, buffer, sizeof buffer), buffer);
}

// Not strsignal, for the same reason; glibc's sigdescr_np reads a constant table.
std::string signal_text(int signal_number) {
#ifdef __GLIBC__
    const char* text = sigdescr_np(signal_number);
#else
    static std::mutex one_at_a_time;
    const std::lock_guard lock(one_at_a_time);
    const char* text = strsignal(signal_number);
#endif
    return text ? text : "unknown signal";
}
