#include "engine/running_conversions.h"

#include <algorithm>

RunningConversions::Entry::Entry(RunningConversions& owner, bool waiting) : list(owner) {
    const std::lock_guard lock(list.mutex);
    Conversion conversion;
    conversion.waiting = waiting;
    place = list.conversions.emplace(list.next_key++, conversion).first;
    ++list.generation;
}

void RunningConversions::Entry::started() {
    const std::lock_guard lock(list.mutex);
    place->second.waiting = false;
    ++list.generation;
}

RunningConversions::Entry::~Entry() {
    const std::lock_guard lock(list.mutex);
    list.conversions.erase(place);
    ++list.generation;
}

// The bytes are parsed outside the lock: only the two figures are copied under it.
void RunningConversions::Entry::read(std::string_view bytes) noexcept {
    report.add(bytes);
    const std::lock_guard lock(list.mutex);
    place->second.duration = report.duration();
    place->second.converted = report.converted();
}

ConversionProgress RunningConversions::sample() const {
    const std::lock_guard lock(mutex);
    ConversionProgress progress;
    progress.generation = generation;
    progress.known = true;
    for (const auto& [key, conversion] : conversions) {
        if (conversion.waiting) {
            ++progress.waiting;
            continue;
        }
        ++progress.conversions;
        // A pipe or a live source has no length to measure against, and neither
        // does a source whose header has not come yet: neither counts as nought.
        if (!conversion.duration) {
            progress.known = false;
            continue;
        }
        progress.seconds_total += *conversion.duration;
        // The last frames can end a little after the container's stated length.
        progress.seconds_converted += std::min(conversion.converted.value_or(0), *conversion.duration);
    }
    progress.known = progress.known && progress.conversions > 0;
    return progress;
}

ConversionListing list_while_running(RunningConversions& list, std::optional<RunningConversions::Entry>& listed) {
    return {[&list, &listed] { listed.emplace(list, true); },
            [&list, &listed](long long) {
                if (listed)
                    listed->started();
                else
                    listed.emplace(list);
            },
            [&listed](std::string_view bytes) {
                if (listed) listed->read(bytes);
            }};
}
