#pragma once

#include <optional>
#include <vector>

#include "engine/parts/output_names.h"
#include "engine/record/parts_record.h"

// The length of every part but a source's last, in seconds.
constexpr unsigned part_seconds = 900;

// The unit of work FFmpeg is given: the parts of a source from one on, made
// from that part's start in the source to the source's end.
struct PartRun {
    unsigned first = 0;
    double start_seconds() const { return static_cast<double>(first) * part_seconds; }
};

// What a conversion is to do, given what an earlier one left.
struct ConversionPlan {
    enum class Kind {
        from_zero,          // nothing to go on from: every part is made
        go_on,              // parts before run.first are kept, the rest made
        already_converted,  // every part is there as it was made: nothing to do
    };
    Kind kind = Kind::from_zero;
    PartRun run;
    std::vector<RecordedPart> kept;  // the parts kept, from 000 up
};

// Never a mix: parts are kept only when record was made with this
// arguments_version from this very source, unchanged (source: as it is now),
// and each is there exactly as recorded (size and modification time) and a
// whole MP4 file. For going on, each kept part must also be a full one, closed
// at a cut; the first that is not, and every part after it, is made again.
// The source is converted already when the record says it was finished and
// every part it lists is kept. Reads the parts' sizes, times and box headers.
ConversionPlan plan_conversion(const std::optional<PartsRecord>& record, const std::optional<SourceIdentity>& source,
                               const OutputNames& names, int arguments_version);
