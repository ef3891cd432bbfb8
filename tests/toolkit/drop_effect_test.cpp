#include "toolkit/drop_effect.h"

#include <gtest/gtest.h>

namespace {

using namespace drop_effect;

// A source told its files were moved may delete them: whatever it allows, a box
// answers copy or nothing, and nothing for a drag without files or a refused drop.
TEST(DropEffect, ABoxAnswersCopyOrNothingNeverMove) {
    const struct {
        const char* name;
        bool files;
        unsigned long allowed;
        const char* handler;
        unsigned long dragged, dropped;
    } cases[] = {
        {"files, copy allowed", true, copy, "copy", copy, copy},
        {"files, copy or move", true, copy | move | link, "copy", copy, copy},
        {"files, move only", true, move, "copy", none, none},
        {"files, link only", true, link, "copy", none, none},
        {"no files", false, copy | move, "copy", none, none},
        {"refused by the handler", true, copy, "refuse_drop", copy, none},
        {"nothing allowed", true, none, "copy", none, none},
    };
    for (const auto& with : cases) {
        SCOPED_TRACE(with.name);
        EXPECT_EQ(while_dragged(with.files, with.allowed), with.dragged);
        EXPECT_EQ(when_dropped(with.files, with.allowed, with.handler), with.dropped);
    }
}

}  // namespace
