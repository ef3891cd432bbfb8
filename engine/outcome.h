#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/parts/lock_failure.h"
#include "engine/process/program_outcome.h"
#include "engine/record/record_failure.h"

// What happened to one conversion of a source into its parts.
struct ConversionOutcome {
    enum class Result {
        finished,           // FFmpeg succeeded and every part it wrote is whole
        source_missing,     // nothing at the source path when its turn came: FFmpeg not started
        source_unreadable,  // the system could not tell whether the source exists: system_error says why
        engine_failed,      // FFmpeg did not start, or did not end with status 0: see program
        part_not_whole,     // FFmpeg reported success, but a part it wrote is not a whole MP4
        no_parts,           // FFmpeg reported success, but wrote no part 000
        stopped,            // a stop was asked for: before FFmpeg started, or of FFmpeg as it ran
        already_converted,  // every part is there as an earlier run made it: FFmpeg not started
    };
    Result result = Result::finished;
    std::string source;                      // the source path as it was handed over
    ProgramOutcome program;                  // the FFmpeg run, when one was started or tried
    int system_error = 0;                    // errno / GetLastError() for source_unreadable
    std::string system_error_text;           // the system's message for it
    std::string defective_part;              // part_not_whole: the part's path
    std::string defect;                      // part_not_whole: what is wrong with it (mp4_defect's words)
    std::vector<std::string> parts_removed;  // parts this run wrote that were not whole, removed after a failure
    std::vector<std::string> parts_kept;     // parts this run wrote that are whole, kept after a failure
    bool source_changed = false;          // the source's size or modification time differed at the end from the start
    bool source_empty = false;            // the source held no bytes when FFmpeg was started
    bool source_is_folder = false;        // the source was a folder when FFmpeg was started
    std::optional<LockFailure> unlocked;  // the parts were not locked against other copies: why
    std::optional<RecordFailure> unrecorded;  // what was made could not be recorded: why
    // Parts 000 up to this one (not included) were kept from an earlier run, as
    // it made them; already_converted: every part of the source.
    unsigned kept_parts = 0;
    unsigned new_parts = 0;              // finished: the parts this run made, after the kept ones
    std::optional<unsigned> go_on_from;  // stopped: the part a drop of the same source goes on from
    // Dolby Vision profile 5: no base layer of ordinary HDR, and FFmpeg cannot
    // turn its own colours into BT.709, so the parts are converted as they come.
    bool colours_unconverted = false;

    bool succeeded() const { return result == Result::finished || result == Result::already_converted; }
    // Whether FFmpeg ran: false for a conversion stopped or refused before it started.
    bool engine_started() const { return program.ending != ProgramOutcome::Ending::not_started; }
};
