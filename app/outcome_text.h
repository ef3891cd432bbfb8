#pragma once

#include <string>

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
