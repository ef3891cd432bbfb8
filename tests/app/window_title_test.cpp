#include "app/window_title.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

ConversionProgress converting(std::size_t conversions, std::string name, std::size_t place, std::size_t files) {
    ConversionProgress progress;
    progress.conversions = conversions;
    progress.name = std::move(name);
    progress.place = place;
    progress.files = files;
    return progress;
}

TEST(WindowTitle, TellsWhatConvertsAndHowFarBeforeTheProgramsName) {
    const struct {
        const char* what;
        ConversionProgress progress;
        std::optional<int> percent;
        std::string title;
    } cases[] = {
        {"at rest", {}, std::nullopt, "Quenfold (720p + 15min)"},
        {"at rest, whatever figure", {}, 42, "Quenfold (720p + 15min)"},
        {"one file of a batch", converting(1, "clip.mov", 2, 5), 42,
         "42% \u00b7 clip.mov (2 of 5) \u2013 Quenfold (720p + 15min)"},
        {"a batch of one", converting(1, "clip.mov", 1, 1), 7, "7% \u00b7 clip.mov \u2013 Quenfold (720p + 15min)"},
        {"no known length", converting(1, "live.ts", 2, 5), std::nullopt,
         "live.ts (2 of 5) \u2013 Quenfold (720p + 15min)"},
        {"several batches", converting(3, "", 3, 12), 42, "42% \u00b7 3 of 12 files \u2013 Quenfold (720p + 15min)"},
        {"several, one of no known length", converting(2, "", 2, 2), std::nullopt,
         "2 of 2 files \u2013 Quenfold (720p + 15min)"},
        {"nought", converting(1, "a.mkv", 1, 2), 0, "0% \u00b7 a.mkv (1 of 2) \u2013 Quenfold (720p + 15min)"},
    };
    for (const auto& c : cases) EXPECT_EQ(window_title(c.progress, c.percent), c.title) << c.what;
}

// A name is outside text: in a title it must not break the line, turn the text
// around or push the program's name out of sight.
TEST(WindowTitle, ANameIsShownEscapedAndShortened) {
    const struct {
        const char* what;
        std::string name;
        std::string shown;
    } cases[] = {
        {"a line break", "a\nb.mov", "a\\nb.mov"},
        {"a right-to-left override", "clip\u202evom.exe", "clip\\u202Evom.exe"},
        {"not UTF-8", "caf\xe9.mov", "caf\ufffd.mov"},
        {"accents and emoji stay", "caf\u00e9 \U0001F3AC.mov", "caf\u00e9 \U0001F3AC.mov"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window_title(converting(1, c.name, 1, 1), 5),
                  "5% \u00b7 " + c.shown + " \u2013 Quenfold (720p + 15min)")
            << c.what;

    const auto title = window_title(converting(1, std::string(500, 'x') + ".mov", 1, 1), 5);
    EXPECT_LE(title.size(), 100u);
    EXPECT_NE(title.find(".mov \u2013 Quenfold (720p + 15min)"), std::string::npos) << title;
}

}  // namespace
