// output_names on arbitrary source paths: the pattern handed to FFmpeg must name
// the first part beside the source whatever the path holds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/files/lexical_path.h"
#include "engine/parts/output_names.h"
#include "fuzz/fuzz_check.h"

namespace {

// The file name FFmpeg makes of a segment template for part 0, by its documented
// rules: "%%" is "%", "%d" with an optional width ("%03d") is the number, and
// any other "%" is an error. Empty when the template is not valid or does not
// hold exactly one number.
std::optional<std::string> first_part_of(std::string_view pattern) {
    std::string name;
    int numbers = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            name += pattern[i];
            continue;
        }
        if (++i < pattern.size() && pattern[i] == '%') {
            name += '%';
            continue;
        }
        std::size_t width = 0;
        for (; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i)
            width = width * 10 + static_cast<std::size_t>(pattern[i] - '0');
        if (i == pattern.size() || pattern[i] != 'd' || width > 64) return std::nullopt;
        name.append(width > 1 ? width : 1, '0');
        ++numbers;
    }
    if (numbers != 1) return std::nullopt;
    return name;
}

void check(std::string_view file_path, PathRules rules) {
    const auto names = output_names(file_path, rules);
    FUZZ_CHECK(names.output_pattern.ends_with("%03d.mp4"));
    const auto first_part = first_part_of(names.output_pattern);
    FUZZ_CHECK(first_part.has_value());
    FUZZ_CHECK(*first_part == join_path(names.directory, names.name + "_part000.mp4", rules));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file_path(reinterpret_cast<const char*>(data), size);
    check(file_path, PathRules::posix);
    check(file_path, PathRules::windows);
    return 0;
}
