#include "engine/running_conversions.h"

#include <algorithm>

RunningConversions::Entry::Entry(RunningConversions& owner, ChildId child, const SourceFile& source) : list(owner) {
    const std::lock_guard lock(list.mutex);
    key = list.next_key++;
    ++list.generation;
    list.conversions.emplace(key, Conversion{ReadPosition(child, source), source.size, std::nullopt});
}

RunningConversions::Entry::~Entry() {
    const std::lock_guard lock(list.mutex);
    list.conversions.erase(key);
    ++list.generation;
}

// The lock is held while /proc (or the system's table) is read: a handful of
// small reads, during which a starting or ending conversion waits.
ReadProgress RunningConversions::sample() {
    const std::lock_guard lock(mutex);
    ReadProgress progress;
    progress.conversions = conversions.size();
    progress.generation = generation;
    progress.known = !conversions.empty();
    for (auto& [key, conversion] : conversions) {
        if (const auto read = conversion.position.bytes_read()) conversion.last_read = read;
        // A pipe or device has no size to measure against, and nothing seen yet
        // means the figure is not known: neither is counted as nought.
        if (!conversion.size || *conversion.size == 0 || !conversion.last_read) {
            progress.known = false;
            continue;
        }
        progress.bytes_total += *conversion.size;
        // A file that grew while it was read counts as read to its end.
        progress.bytes_read += std::min(*conversion.last_read, *conversion.size);
    }
    return progress;
}

StartedHandler list_when_started(RunningConversions& list, const std::string& file_path,
                                 std::optional<RunningConversions::Entry>& listed) {
    // A source that cannot be looked at is listed all the same, its figure unknown.
    return [&list, &file_path, &listed](long long child) {
        listed.emplace(list, child, identify_file(file_path).value_or(SourceFile{}));
    };
}
