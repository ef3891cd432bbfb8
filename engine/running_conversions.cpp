#include "engine/running_conversions.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/parts/output_names.h"
#include "engine/parts/source_snapshot.h"

// The source's size is looked up before the lock is taken: a slow disk must not
// hold up the other workers or the UI thread.
RunningConversions::Entry::Entry(RunningConversions& owner, std::string source, BatchPlace in_batch, bool waiting)
    : list(owner) {
    Conversion conversion;
    conversion.name = output_names(source).filename;
    if (const auto now = snapshot_source(source); now.readable) conversion.size_at_start = now.size;
    conversion.source = std::move(source);
    conversion.in_batch = in_batch;
    conversion.waiting = waiting;
    const std::lock_guard lock(list.mutex);
    place = list.conversions.emplace(list.next_key++, std::move(conversion)).first;
    ++list.generation;
}

// The source may have grown during the wait; growth counts from FFmpeg's start.
void RunningConversions::Entry::started() {
    std::string source;
    {
        const std::lock_guard lock(list.mutex);
        source = place->second.source;
    }
    std::optional<std::uintmax_t> size;
    if (const auto now = snapshot_source(source); now.readable) size = now.size;
    const std::lock_guard lock(list.mutex);
    place->second.size_at_start = size;
    place->second.waiting = false;
    ++list.generation;
}

void RunningConversions::Entry::counts_from(double seconds) {
    const std::lock_guard lock(list.mutex);
    place->second.kept = seconds;
    // A jump in the figure that is no conversion's rate.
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
        progress.place += conversion.in_batch.place;
        progress.files += conversion.in_batch.batch_size;
        progress.name = conversion.name;
        // A pipe or a live source has no length to measure against, and neither
        // does a source whose header has not come yet: neither counts as nought.
        if (!conversion.duration || conversion.grown) {
            progress.known = false;
            continue;
        }
        progress.seconds_total += *conversion.duration;
        // The last frames can end a little after the container's stated length.
        progress.seconds_converted +=
            std::min(conversion.kept + conversion.converted.value_or(0), *conversion.duration);
    }
    progress.known = progress.known && progress.conversions > 0;
    if (progress.conversions != 1) progress.name.clear();
    return progress;
}

// The sizes are looked up outside the lock, and a conversion that ended
// meanwhile is simply not found again.
void RunningConversions::look_for_growth() {
    struct Unchanged {
        std::uint64_t key;
        std::string source;
        std::uintmax_t size_at_start;
    };
    std::vector<Unchanged> unchanged;
    {
        const std::lock_guard lock(mutex);
        for (const auto& [key, conversion] : conversions)
            if (!conversion.grown && conversion.size_at_start)
                unchanged.push_back({key, conversion.source, *conversion.size_at_start});
    }
    for (const auto& file : unchanged) {
        const auto now = snapshot_source(file.source);
        if (!now.readable || now.size <= file.size_at_start) continue;
        const std::lock_guard lock(mutex);
        if (const auto found = conversions.find(file.key); found != conversions.end()) found->second.grown = true;
    }
}

// The resumed point is told before FFmpeg starts, so before the entry of a
// conversion that did not wait exists: it is kept until then.
ConversionListing list_while_running(RunningConversions& list, std::optional<RunningConversions::Entry>& listed,
                                     const std::string& source, BatchPlace place) {
    auto kept = std::make_shared<double>(0);
    return {[&list, &listed, source, place] { listed.emplace(list, source, place, true); },
            [&list, &listed, source, place, kept](long long) {
                if (listed)
                    listed->started();
                else
                    listed.emplace(list, source, place);
                listed->counts_from(*kept);
            },
            [&listed](std::string_view bytes) {
                if (listed) listed->read(bytes);
            },
            [kept](double seconds) { *kept = seconds; }};
}
