#include "toolkit/drop_effect.h"

#include <gtest/gtest.h>

namespace {

// A source told its files were moved may delete them: whatever it allows, a box
// answers copy or nothing, and nothing for a drag without files or a refused drop.
TEST(DropEffect, ABoxAnswersCopyOrNothingNeverMove) {
    using drop_effect::copy, drop_effect::move, drop_effect::link, drop_effect::none;
    const struct {
        const char* name;
        bool files;
        unsigned long allowed;
        const char* handler;
        unsigned long dragged, dropped;
    } cases[] = {
        {"files, copy allowed", true, copy, "copy", copy, copy},
        {"files, copy, move or link", true, copy | move | link, "copy", copy, copy},
        {"files, move only", true, move, "copy", none, none},
        {"files, link only", true, link, "copy", none, none},
        {"no files", false, copy | move, "copy", none, none},
        {"refused by the handler", true, copy, "refuse_drop", copy, none},
        {"nothing allowed", true, none, "copy", none, none},
    };
    for (const auto& with : cases) {
        SCOPED_TRACE(with.name);
        EXPECT_EQ(drop_effect::while_dragged(with.files, with.allowed), with.dragged);
        EXPECT_EQ(drop_effect::when_dropped(with.files, with.allowed, with.handler), with.dropped);
    }
}

}  // namespace
