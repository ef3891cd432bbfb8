#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/outcome.h"
#include "toolkit/message_boxes.h"

struct BoxText {
    MessageKind kind;
    std::string title;
    std::string text;
};

// The box that tells the user how one conversion ended. A failure reads: what
// went wrong in plain words, FFmpeg's own lines that tell it, what became of
// the parts, and the command with how it ended. Every name in it is escaped and
// shortened, and the whole text fits a screen.
BoxText outcome_box(const ConversionOutcome& outcome);

// The same words with nothing shortened (control characters still escaped),
// for the program's standard error.
std::string outcome_report(const ConversionOutcome& outcome);

// Why the conversion's parts were not guarded against another running copy of
// the program writing them too, for the program's standard error; "" when they were.
std::string unlocked_report(const ConversionOutcome& outcome);
// Why what the conversion made was not recorded, so that it cannot be gone on
// from, for the program's standard error; "" when it was.
std::string unrecorded_report(const ConversionOutcome& outcome);
// What a stop left of one batch: the conversion whose FFmpeg it stopped, if
// one ran, and the sources never started, in drop order.
struct StoppedBatch {
    std::optional<ConversionOutcome> stopped;
    std::vector<std::string> not_converted;

    bool empty() const { return !stopped && not_converted.empty(); }
};

// The one box of a stopped batch: the file stopped, its parts kept and
// removed, and the files not converted, each name escaped and shortened.
BoxText stopped_box(const StoppedBatch& batch);

// The same with nothing shortened, and the command FFmpeg ran with, for the
// program's standard error.
std::string stopped_report(const StoppedBatch& batch);
