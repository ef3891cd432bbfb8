// parse_record and listed_parts on arbitrary bytes, as a torn or tampered file
// in the state folder holds them: never a crash, a record read is one that
// reads back the same from its own text, and the parts FFmpeg's list names
// have numbers for times.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/record/part_list.h"
#include "engine/record/parts_record.h"
#include "fuzz/fuzz_check.h"

namespace {

bool same(const PartsRecord& a, const PartsRecord& b) {
    if (a.arguments_version != b.arguments_version || !(a.source == b.source) || a.first_part != b.first_part ||
        a.finished != b.finished || a.parts.size() != b.parts.size())
        return false;
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        const auto &x = a.parts[i], &y = b.parts[i];
        // Times are kept to the microsecond.
        if (x.number != y.number || std::abs(x.start - y.start) > 1e-6 || std::abs(x.end - y.end) > 1e-6 ||
            !(x.file == y.file) || x.full != y.full)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto record = parse_record(text)) {
        const auto again = parse_record(record_text(*record));
        FUZZ_CHECK(again && same(*again, *record));
        for (std::size_t i = 0; i < record->parts.size(); ++i) FUZZ_CHECK(record->parts[i].number == i);
    }
    for (const auto& part : listed_parts(text)) FUZZ_CHECK(!std::isnan(part.start) && !std::isnan(part.end));
    return 0;
}
