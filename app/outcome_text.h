#pragma once

#include <string>

#include "engine/outcome.h"
#include "toolkit/message_boxes.h"

// A message box's kind, title and text.
struct BoxText {
    MessageKind kind;
    std::string title;
    std::string text;
};

// The box that tells the user what became of one conversion.
BoxText outcome_box(const ConversionOutcome& outcome);
