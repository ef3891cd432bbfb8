#include "app/progress_row.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Ten pixels a character, whatever its bytes.
int measure(const std::string& text) {
    int count = 0;
    for (const char byte : text) count += (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U ? 10 : 0;
    return count;
}

TEST(ProgressRow, TheBarKeepsAThirdOfTheRowAnd250PixelsInAUsualWindow) {
    const struct {
        int row, least;
    } cases[] = {{300, 150}, {400, 200}, {500, 250}, {600, 250}, {800, 266}, {1200, 400}, {90, 45}};
    for (const auto& c : cases) {
        EXPECT_EQ(least_bar(c.row), c.least) << c.row;
        EXPECT_GE(least_bar(c.row), c.row / 3) << c.row;
    }
}

// A row of 600: bar 250, button 60, four gaps of 5, so 270 for the name alone,
// less the figure and its gap beside it.
TEST(ProgressRow, TheNameIsShortenedInTheMiddleFirstThenTheFigureGoes) {
    const struct {
        const char* what;
        WhatConverts converts;
        int figure;
        RowFit fit;
    } cases[] = {
        {"all fits", {"clip.mov", " (2 of 5)"}, 80, {"clip.mov (2 of 5)", true}},
        {"no figure yet", {"clip.mov", ""}, 0, {"clip.mov", false}},
        {"several files", {"", "3 of 12 files"}, 100, {"3 of 12 files", true}},
        // 165 pixels: the place and 7 of the name's characters.
        {"shortened", {"a-long-holiday.mov", " (2 of 5)"}, 100, {"a-l\u2026mov (2 of 5)", true}},
        {"shortened to the fewest characters", {"a-long-holiday.mov", " (2 of 5)"}, 120, {"a-\u2026ov (2 of 5)", true}},
        // Fewer would not tell the file: the figure goes, the name has 270.
        {"the figure goes", {"a-long-holiday.mov", " (2 of 5)"}, 130, {"a-long-holiday.mov (2 of 5)", false}},
        {"a name escaped before it is measured", {"a\nb.mov", ""}, 80, {"a\\nb.mov", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fit = fit_row(c.converts, {600, 60, c.figure, 5}, measure);
        EXPECT_EQ(fit.what, c.fit.what);
        EXPECT_EQ(fit.figure, c.fit.figure);
        const int used = measure(fit.what) + 60 + (fit.figure ? c.figure + 5 : 0) + 4 * 5;
        EXPECT_LE(used, 600 - least_bar(600));
    }
}

TEST(ProgressRow, InANarrowRowTheNameIsShortenedToWhatFitsOrGoes) {
    const struct {
        int row;
        std::string what;
    } cases[] = {
        {400, "a\u2026v (2 of 5)"},  // 400 - 200 - 60 - 20 = 120: the place and three characters
        {300, ""},                   // 70: not even that
    };
    for (const auto& c : cases) {
        const auto fit = fit_row({"a-long-holiday.mov", " (2 of 5)"}, {c.row, 60, 150, 5}, measure);
        EXPECT_FALSE(fit.figure) << c.row;
        EXPECT_EQ(fit.what, c.what) << c.row;
    }
}

}  // namespace
