#include "app/progress_estimate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ProgressFigure, PercentIsRoundedDownAndNeverReaches100WhileRunning) {
    const struct {
        std::uint64_t read, total;
        int percent;
    } cases[] = {
        {0, 1000, 0},
        {199, 1000, 19},
        {421, 1000, 42},
        {999, 1000, 99},
        {1000, 1000, 99},
        {1500, 1000, 99},                           // a source that grew while it was read
        {0, 0, 0},                                  // nothing to measure against
        {5'000'000'000ULL, 20'000'000'000ULL, 25},  // beyond 32 bits
    };
    for (const auto& c : cases) EXPECT_EQ(shown_percent(c.read, c.total), c.percent) << c.read << "/" << c.total;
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

// Samples every half second of a figure that grows at rate bytes per second,
// from seconds from to to; the last answer.
std::optional<double> feed(TimeLeft& estimate, double from, double to, double start_read, double rate,
                           std::uint64_t total, std::uint64_t generation = 1) {
    std::optional<double> left;
    for (double t = from; t <= to + 1e-9; t += 0.5)
        left = estimate.update(t, static_cast<std::uint64_t>(start_read + rate * (t - from)), total, generation);
    return left;
}

TEST(ProgressFigure, TimeLeftComesOnceTheRateIsSteadyAndFollowsIt) {
    TimeLeft estimate;
    // 1000 bytes a second of 600 000: too early to tell after 3 s.
    EXPECT_FALSE(feed(estimate, 0, 3, 0, 1000, 600'000));
    // After 10 s, 590 000 bytes remain at 1000 a second.
    const auto left = feed(estimate, 3.5, 10, 3500, 1000, 600'000);
    ASSERT_TRUE(left);
    EXPECT_NEAR(*left, 590, 1);
}

TEST(ProgressFigure, AnUnsteadyRateGivesNoTimeLeft) {
    TimeLeft estimate;
    // Nothing for 10 s, then a burst: the window's later half is far faster than the whole.
    feed(estimate, 0, 10, 0, 0, 600'000);
    EXPECT_FALSE(feed(estimate, 10.5, 14, 0, 20'000, 600'000));
    // A figure that does not move tells nothing either.
    TimeLeft still;
    EXPECT_FALSE(feed(still, 0, 20, 5000, 0, 600'000));
}

TEST(ProgressFigure, AConversionStartingOrEndingStartsTheLearningAfresh) {
    TimeLeft estimate;
    ASSERT_TRUE(feed(estimate, 0, 10, 0, 1000, 600'000, 1));
    // A second source joins: the summed figure jumps, and the old rate no longer holds.
    EXPECT_FALSE(feed(estimate, 10.5, 13, 10'000, 3000, 1'800'000, 2));
    const auto left = feed(estimate, 13.5, 20, 19'000, 3000, 1'800'000, 2);
    ASSERT_TRUE(left);
    EXPECT_NEAR(*left, (1'800'000 - (19'000 + 3000 * 6.5)) / 3000.0, 1);
}

TEST(ProgressFigure, TheRateFollowsTheLastMinuteOnly) {
    TimeLeft estimate;
    // Two minutes at 1000 bytes a second, then two at 4000: the old pace is forgotten.
    feed(estimate, 0, 120, 0, 1000, 10'000'000);
    const auto left = feed(estimate, 120.5, 240, 120'000, 4000, 10'000'000);
    ASSERT_TRUE(left);
    const double read = 120'000 + 4000 * 119.5;
    EXPECT_NEAR(*left, (10'000'000 - read) / 4000, 10);
}

}  // namespace
