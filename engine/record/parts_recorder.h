#pragma once

#include <optional>
#include <string>

#include "engine/parts/output_key.h"
#include "engine/parts/output_names.h"
#include "engine/record/conversion_plan.h"
#include "engine/record/parts_record.h"
#include "engine/record/record_failure.h"

// Where the record of key's parts is kept, and the list of parts FFmpeg writes
// beside it: named after the key, as their lock file is; nullopt when the state
// folder cannot be used.
struct RecordFiles {
    std::string record, list;
};
std::optional<RecordFiles> record_files(const OutputKey& key);

// The record of one set of parts in the state folder (see state_folder), kept
// up to date while FFmpeg writes them: a file named after their output_key, as
// their lock file is, and beside it the list of parts FFmpeg writes as it
// closes each. Only the converting thread uses it. Once a write fails, failure()
// says why and the record is left alone: the next drop then converts from zero.
class PartsRecorder {
public:
    PartsRecorder(const OutputKey& key, OutputNames names);

    // Why nothing is recorded, nullopt while the record is kept.
    const std::optional<RecordFailure>& failure() const { return why; }
    // What the record holds now; nullopt when there is none or it is not whole.
    std::optional<PartsRecord> read() const;
    // Where FFmpeg is to write its list of parts; "" when nothing is recorded.
    std::string list_path() const { return begun && !why ? list : std::string(); }

    // Before FFmpeg starts the run: records that the parts before run.first are
    // kept and every later one is yet to be made, of source as it is now, and
    // removes the list of an earlier run.
    void begin(int arguments_version, const SourceIdentity& source, const ConversionPlan& plan);
    // Takes in each part FFmpeg has listed since the last look, with its size
    // and time as they are now, just after FFmpeg closed it. Cheap when nothing
    // is new: one look at the list's size.
    void look();
    // After FFmpeg ended: the last look. When FFmpeg ended by itself (closed,
    // rather than killed), the part it closed last was closed by that end, not
    // at a cut, and is full only when finished, which marks the set as
    // converted to its end.
    void end(bool finished, bool closed);

private:
    void write();

    OutputNames names;
    std::string path;
    std::string list;
    std::optional<RecordFailure> why;
    bool begun = false;
    bool given_up = false;  // a listed part was gone: none after it is taken in
    PartsRecord record;
    PartRun run;
    std::size_t listed = 0;  // lines of the list taken in
    std::uintmax_t list_size = 0;
};

// Removes the records that no longer serve: those whose part 000 is gone and
// those not written for half a year, with their lists. Reads every record in
// the state folder, so it is meant for once per run of the program.
void prune_records();
