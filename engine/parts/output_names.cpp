/*
 * Splits a source path into the pieces its parts' names share, then joins them either into
 * FFmpeg's escaped template or into one part's plain path.
 */
#include "engine/parts/output_names.h"

#include "engine/files/lexical_path.h"

namespace {

std::string escaped_for_template(std::string_view text) {
    std::string result;
    for (const char c : text) {
        // A directory "50%" goes into the template as "50%%".
        if (c == '%') {
            result += '%';
        }
        result += c;
    }
    return result;
}

}  // namespace

OutputNames output_names(std::string_view file_path, PathRules rules) {
    auto [directory, filename] = split_path(file_path, rules);
    OutputNames names{
        .directory = std::move(directory), .filename = std::move(filename), .name = {}, .output_pattern = {}};
    names.name = std::string(stem(names.filename));

    // Joined before escaping: a doubled "%" must not change how join_path reads the directory.
    names.output_pattern = escaped_for_template(join_path(names.directory, names.name + "_part", rules)) + "%03d.mp4";
    return names;
}

std::string part_path(const OutputNames& names, unsigned number, PathRules rules) {
    std::string digits = std::to_string(number);
    // 7 becomes "007" and 1000 stays whole, as with %03d; the test also keeps the unsigned 3 -
    // size from wrapping.
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return join_path(names.directory, names.name + "_part" + digits + ".mp4", rules);
}
