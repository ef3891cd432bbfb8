// normalize_dropped_path on arbitrary text, under both systems' rules.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/path_properties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view dropped(reinterpret_cast<const char*>(data), size);
    check_normalized_path(dropped, PathRules::posix);
    check_normalized_path(dropped, PathRules::windows);
    return 0;
}
