#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

#include "engine/child_process.h"
#include "engine/ffmpeg_progress.h"

// How far the running conversions have got, all of them together, as FFmpeg
// tells it on its standard error.
struct ConversionProgress {
    std::size_t conversions = 0;   // engine children running now
    std::size_t waiting = 0;       // conversions waiting for another copy of the program to end theirs
    bool known = false;            // every one's source length is known (none running: false)
    double seconds_converted = 0;  // summed, each at most its source's length
    double seconds_total = 0;      // the sources' lengths, summed
    std::uint64_t generation = 0;  // changes whenever a conversion starts or ends
};

// The conversions whose engine child runs now. Workers add theirs and pass on
// what FFmpeg reports; the UI thread samples them all. Every member may be called
// from any thread but for Entry::read, which only one thread calls.
class RunningConversions {
    struct Conversion {
        bool waiting = false;  // for another copy of the program: no child yet
        std::optional<double> duration;
        std::optional<double> converted;
    };
    using Conversions = std::map<std::uint64_t, Conversion>;

public:
    // Listed while it exists: made right after the child started (or, waiting,
    // when the wait for another copy of the program began), destroyed once it
    // has ended.
    class Entry {
    public:
        explicit Entry(RunningConversions& owner, bool waiting = false);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        // The next bytes of FFmpeg's standard error, in pieces of any size, from
        // the thread that drains it. Never throws.
        void read(std::string_view bytes) noexcept;
        // The wait is over: its child has started.
        void started();

    private:
        RunningConversions& list;
        Conversions::iterator place;  // valid until this entry erases it
        FfmpegProgress report;
    };

    // The latest figures of every running conversion.
    ConversionProgress sample() const;

private:
    mutable std::mutex mutex;
    Conversions conversions;
    std::uint64_t next_key = 0;
    std::uint64_t generation = 0;
};

// Handlers for convert_video that list a conversion in list while it waits for
// another copy of the program and once its child has started, and keep there
// how far it has got; the listing lasts while listed holds it, which must
// outlive the run.
struct ConversionListing {
    std::function<void()> on_waiting;
    StartedHandler on_started;
    OutputHandler on_output;
};
ConversionListing list_while_running(RunningConversions& list, std::optional<RunningConversions::Entry>& listed);
