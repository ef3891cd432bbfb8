/*
 * Weighs an earlier record against the source and the part files on disk, first taking the leading
 * parts that are as recorded, then narrowing them to those closed at a cut.
 */
#include "engine/record/conversion_plan.h"

#include "engine/parts/mp4_check.h"

namespace {

bool as_recorded(const RecordedPart& part, const OutputNames& names) {
    const auto path = part_path(names, part.number);
    return file_state(path) == part.file && mp4_defect(path).empty();
}

// A part closed at a cut ends at or past the next multiple of the part length
// (FFmpeg's times carry the encoder's delay, never less).
bool full(const RecordedPart& part) {
    // Part 2 must end at or past 3 * 900 - 0.001 = 2699.999 s.
    return part.full && part.end >= static_cast<double>(part.number + 1) * part_seconds - 0.001;
}

}  // namespace

ConversionPlan plan_conversion(const std::optional<PartsRecord>& record, const std::optional<SourceIdentity>& source,
                               const OutputNames& names, int arguments_version) {
    ConversionPlan plan;
    if (!record || !source || record->arguments_version != arguments_version || !(record->source == *source))
        return plan;
    std::vector<RecordedPart> matching;
    for (const auto& part : record->parts) {
        if (!as_recorded(part, names)) break;
        matching.push_back(part);
    }
    // The last part need not be full here, since the source's end closed it; a finished record
    // without parts does not count as converted.
    if (record->finished && !matching.empty() && matching.size() == record->parts.size()) {
        plan.kind = ConversionPlan::Kind::already_converted;
        plan.run.first = static_cast<unsigned>(matching.size());
        plan.kept = std::move(matching);
        return plan;
    }
    for (const auto& part : matching) {
        if (!full(part)) break;
        plan.kept.push_back(part);
    }
    if (plan.kept.empty()) return plan;
    plan.kind = ConversionPlan::Kind::go_on;
    // Kept parts are numbered from 0, so their count is the number of the first part to make.
    plan.run.first = static_cast<unsigned>(plan.kept.size());
    return plan;
}
