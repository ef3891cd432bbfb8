#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/ffmpeg/ffmpeg_progress.h"
#include "engine/process/child_process.h"

// How far the running conversions have got, all of them together, as FFmpeg
// tells it on its standard error.
struct ConversionProgress {
    std::size_t conversions = 0;   // engine children running now
    std::size_t waiting = 0;       // conversions waiting for another copy of the program to end theirs
    bool known = false;            // every one's source length is known (none running: false)
    double seconds_converted = 0;  // summed, each at most its source's length
    double seconds_total = 0;      // the sources' lengths, summed
    std::uint64_t generation = 0;  // changes whenever a conversion starts or ends
    // Which files: with one conversion its source's file name and place in its
    // batch; with several, their places and their batches' sizes summed (files
    // begun and files in all of the batches converting now).
    std::string name;
    std::size_t place = 0;
    std::size_t files = 0;
};

// Where a file stands in its batch: its place (from 1) and the batch's size.
struct BatchPlace {
    std::size_t place = 1;
    std::size_t batch_size = 1;
};

// The conversions whose engine child runs now. Workers add theirs and pass on
// what FFmpeg reports; the UI thread samples them all. Every member may be called
// from any thread but for Entry::read, which only one thread calls.
class RunningConversions {
    struct Conversion {
        std::string source;
        std::string name;  // the source's file name
        BatchPlace in_batch;
        std::optional<std::uintmax_t> size_at_start;  // none when it could not be read
        bool grown = false;                           // its source has grown since FFmpeg started: no length holds
        bool waiting = false;                         // for another copy of the program: no child yet
        std::optional<double> duration;
        std::optional<double> converted;
        double kept = 0;  // seconds of the source in parts kept from an earlier run
    };
    using Conversions = std::map<std::uint64_t, Conversion>;

public:
    // Listed while it exists: made right after the child started (or, waiting,
    // when the wait for another copy of the program began), destroyed once it
    // has ended.
    class Entry {
    public:
        // The conversion of source, which stands in_batch; notes the source's size
        // now, to tell later that it grew.
        Entry(RunningConversions& owner, std::string source, BatchPlace in_batch, bool waiting = false);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

        // The next bytes of FFmpeg's standard error, in pieces of any size, from
        // the thread that drains it. Never throws.
        void read(std::string_view bytes) noexcept;
        // The wait is over: its child has started. Notes the source's size anew.
        void started();
        // Its FFmpeg begins this far into the source, where the parts kept from
        // an earlier run end, and counts its time from there.
        void counts_from(double seconds);

    private:
        RunningConversions& list;
        Conversions::iterator place;  // valid until this entry erases it
        FfmpegProgress report;
    };

    // The latest figures of every running conversion.
    ConversionProgress sample() const;

    // Looks up each running conversion's source size: one that grew since its
    // FFmpeg started (a download, a recording) counts from then on as one of no
    // known length, since FFmpeg measured the length from the size it saw first.
    void look_for_growth();

private:
    mutable std::mutex mutex;
    Conversions conversions;
    std::uint64_t next_key = 0;
    std::uint64_t generation = 0;
};

// Handlers for convert_video that list the conversion of source in list while
// it waits for another copy of the program and once its child has started, and
// keep there how far it has got; the listing lasts while listed holds it, which
// must outlive the run.
struct ConversionListing {
    std::function<void()> on_waiting;
    StartedHandler on_started;
    OutputHandler on_output;
    std::function<void(double)> on_resumed;
};
ConversionListing list_while_running(RunningConversions& list, std::optional<RunningConversions::Entry>& listed,
                                     const std::string& source = {}, BatchPlace place = {});
