#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

// The figures beside the progress bar (pure: no clock, no toolkit).

// Percent of total done, rounded down, and never 100 while anything still runs:
// FFmpeg has still to finish its last part when it has read the last frame.
int shown_percent(double done, double total);

// "under a minute left", "about 6 min left", "about 2 h 5 min left".
std::string time_left_text(double seconds);

// Learns the rate from samples and tells the time left once the rate is steady.
class TimeLeft {
public:
    // One sample at seconds on a steady clock. A new generation (a conversion
    // started or ended) starts the learning afresh. Returns the seconds left, or
    // nullopt while the rate is not yet steady.
    std::optional<double> update(double seconds, double done, double total, std::uint64_t generation);

private:
    struct Sample {
        double seconds;
        double done;
    };
    std::deque<Sample> samples;
    std::uint64_t current_generation = 0;
};

// "42%" or, with the time left, "42% · about 6 min left".
std::string progress_text(int percent, std::optional<double> seconds_left);
