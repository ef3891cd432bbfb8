#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "engine/child_process.h"

#include "engine/read_position.h"

// How far the running conversions have read their sources, all of them together.
struct ReadProgress {
    std::size_t conversions = 0;  // engine children running now
    bool known = false;           // every one's figure could be had (none running: false)
    std::uint64_t bytes_read = 0;
    std::uint64_t bytes_total = 0;
    std::uint64_t generation = 0;  // changes whenever a conversion starts or ends
};

// The conversions whose engine child runs now. Workers add and remove theirs; the
// UI thread samples them all. Every member may be called from any thread.
class RunningConversions {
public:
    // Listed while it exists: made right after the child started, destroyed once
    // it has ended.
    class Entry {
    public:
        Entry(RunningConversions& owner, ChildId child, const SourceFile& source);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        RunningConversions& list;
        std::uint64_t key;
    };

    // Reads every child's position in its source now. A position once seen stays
    // the figure when the child has closed the file before it ends.
    ReadProgress sample();

private:
    struct Conversion {
        ReadPosition position;
        std::optional<std::uint64_t> size;
        std::optional<std::uint64_t> last_read;
    };

    std::mutex mutex;
    std::map<std::uint64_t, Conversion> conversions;
    std::uint64_t next_key = 0;
    std::uint64_t generation = 0;
};

// A handler for run_program's on_started that lists the conversion of file_path
// in list once its child has started; the listing lasts while listed holds it.
// file_path and listed must outlive the run.
StartedHandler list_when_started(RunningConversions& list, const std::string& file_path,
                                 std::optional<RunningConversions::Entry>& listed);
