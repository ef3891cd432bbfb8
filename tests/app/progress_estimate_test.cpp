#include "app/progress_estimate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ProgressFigure, PercentIsRoundedDownAndNeverReaches100WhileRunning) {
    const struct {
        double done, total;
        int percent;
    } cases[] = {
        {0, 2820, 0},
        {28.19, 2820, 0},
        {564, 2820, 20},
        {1184.39, 2820, 41},
        {2819.9, 2820, 99},
        {2820, 2820, 99},
        {2820.08, 2820, 99},  // the last frames end a little past the stated
                              // length
        {0, 0, 0},            // nothing to measure against
        {10, 0, 0},
        {-0.04, 2820, 0},  // before the first frame
    };
    for (const auto& c : cases) EXPECT_EQ(shown_percent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(ProgressFigure, TimeLeftIsSaidInWholeMinutesOrHoursAndMinutes) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "under a minute left"},     {29, "under a minute left"}, {31, "about 1 min left"},
        {360, "about 6 min left"},      {3569, "about 59 min left"}, {3600, "about 1 h left"},
        {3900, "about 1 h 5 min left"}, {36000, "about 10 h left"},
    };
    for (const auto& c : cases) EXPECT_EQ(time_left_text(c.seconds), c.text) << c.seconds;
    EXPECT_EQ(progress_text(42, std::nullopt), "42%");
    EXPECT_EQ(progress_text(42, 360), "42% \u00b7 about 6 min left");
}

// Samples every second, as the display takes them, of a figure that grows at
// rate per second, from seconds from to to; the last answer.
std::optional<double> feed(TimeLeft& estimate, double from, double to, double start_done, double rate, double total,
                           std::uint64_t generation = 1) {
    std::optional<double> left;
    for (double t = from; t <= to + 1e-9; t += 1)
        left = estimate.update(t, start_done + rate * (t - from), total, generation);
    return left;
}

TEST(ProgressFigure, TimeLeftComesOnceTheRateIsSteadyAndFollowsIt) {
    TimeLeft estimate;
    // 2 s of a 600 s source converted each second: too early to tell after 3 s.
    EXPECT_FALSE(feed(estimate, 0, 3, 0, 2, 600));
    // After 10 s, 580 s of it remain at 2 a second.
    const auto left = feed(estimate, 4, 10, 8, 2, 600);
    ASSERT_TRUE(left);
    EXPECT_NEAR(*left, 290, 0.5);
}

TEST(ProgressFigure, AnUnsteadyRateGivesNoTimeLeft) {
    TimeLeft estimate;
    // Nothing for 10 s, then a burst: the window's later half is far faster than the whole.
    feed(estimate, 0, 10, 0, 0, 600);
    EXPECT_FALSE(feed(estimate, 11, 14, 0, 40, 600));
    // A figure that does not move tells nothing either.
    TimeLeft still;
    EXPECT_FALSE(feed(still, 0, 20, 5, 0, 600));
}

TEST(ProgressFigure, AConversionStartingOrEndingStartsTheLearningAfresh) {
    TimeLeft estimate;
    ASSERT_TRUE(feed(estimate, 0, 10, 0, 2, 600, 1));
    // A second source joins: the summed figure jumps, and the old rate no longer holds.
    EXPECT_FALSE(feed(estimate, 11, 13, 20, 6, 1800, 2));
    const auto left = feed(estimate, 14, 20, 38, 6, 1800, 2);
    ASSERT_TRUE(left);
    EXPECT_NEAR(*left, (1800 - (38 + 6 * 6)) / 6.0, 0.5);
}

TEST(ProgressFigure, TheRateFollowsTheLastMinuteOnly) {
    TimeLeft estimate;
    // Two minutes at 1 s a second, then two at 4: the old pace is forgotten.
    feed(estimate, 0, 120, 0, 1, 3600);
    const auto left = feed(estimate, 121, 240, 124, 4, 3600);
    ASSERT_TRUE(left);
    const double done = 124 + 4 * 119;
    EXPECT_NEAR(*left, (3600 - done) / 4, 3);
}

}  // namespace
