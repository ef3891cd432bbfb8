#include "app/progress_estimate.h"

#include <algorithm>
#include <cmath>

namespace {

// The rate is learnt over the last minute: long enough to smooth FFmpeg's bursts,
// short enough to follow a source whose second half is harder to encode.
constexpr double window_seconds = 60;
// Before this much history, a rate is a guess.
constexpr double settle_seconds = 5;
// The rate of the window's later half may differ from the whole window's by this
// share and still count as steady.
constexpr double steady_tolerance = 0.25;

double rate(const auto& from, const auto& to) {
    return (to.done - from.done) / (to.seconds - from.seconds);
}

}  // namespace

int shown_percent(double done, double total) {
    if (!(total > 0) || !(done > 0)) return 0;
    return static_cast<int>(std::min(done / total * 100.0, 99.0));
}

std::string time_left_text(double seconds) {
    const auto minutes = static_cast<long>(std::lround(seconds / 60));
    if (minutes < 1) return "under a minute left";
    if (minutes < 60) return "about " + std::to_string(minutes) + " min left";
    const auto hours = minutes / 60, rest = minutes % 60;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "text" +
    // std::string once inlined at -O3.
    std::string text = "about ";
    text.append(std::to_string(hours)).append(" h");
    if (rest) text.append(" ").append(std::to_string(rest)).append(" min");
    return text.append(" left");
}

std::optional<double> TimeLeft::update(double seconds, double done, double total, std::uint64_t generation) {
    if (generation != current_generation || (!samples.empty() && seconds <= samples.back().seconds)) {
        samples.clear();
        current_generation = generation;
    }
    samples.push_back({seconds, done});
    while (samples.size() > 2 && seconds - samples[1].seconds >= window_seconds) samples.pop_front();

    const auto& first = samples.front();
    const auto& last = samples.back();
    if (last.seconds - first.seconds < settle_seconds) return std::nullopt;
    const double whole = rate(first, last);
    if (whole <= 0) return std::nullopt;
    // The first sample at or after the window's middle.
    const double middle = (first.seconds + last.seconds) / 2;
    const auto later =
        std::find_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.seconds >= middle; });
    if (later == samples.end() || later->seconds >= last.seconds) return std::nullopt;
    if (std::abs(rate(*later, last) - whole) > steady_tolerance * whole) return std::nullopt;
    return (total - last.done) / whole;
}

std::string progress_text(int percent, std::optional<double> seconds_left) {
    auto text = std::to_string(percent) + "%";
    if (seconds_left) text += " \u00b7 " + time_left_text(*seconds_left);
    return text;
}
