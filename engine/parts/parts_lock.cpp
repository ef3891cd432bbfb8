#include "engine/parts/parts_lock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "engine/files/lexical_path.h"

namespace {

// How long a waiting conversion sleeps between looks at the lock: an unseen
// orphaned FFmpeg may hold it for hours, and a quarter second is too short to
// notice after a conversion of minutes.
constexpr auto look_again_after = std::chrono::milliseconds(250);

// FNV-1a: stable across builds, systems and program versions, as a name that
// every running copy must agree on has to be. Two keys that shared a name would
// only wait for each other.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = 14695981039346656037ull) {
    for (const unsigned char byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

}  // namespace

std::string lock_file_name(const OutputKey& key) {
    // The NUL keeps "ab"+"c" apart from "a"+"bc"; no folder identity holds one.
    const auto hash = fnv1a(key.stem, fnv1a(std::string_view("\0", 1), fnv1a(key.folder)));
    static constexpr char digits[] = "0123456789abcdef";
    std::string name = "parts-";
    for (int shift = 60; shift >= 0; shift -= 4) name += digits[(hash >> shift) & 0xF];
    return name + ".lock";
}

PartsLock lock_parts(const OutputKey& key, const std::stop_token& stop, const WaitingHandler& on_waiting) {
    PartsLock lock;
    auto folder = lock_folder();
    if (folder.failure) {
        lock.why = std::move(*folder.failure);
        return lock;
    }
    auto file = std::make_unique<LockFile>(join_path(folder.path, lock_file_name(key)));
    std::mutex mutex;
    std::condition_variable_any stop_or_timeout;
    bool waiting = false;
    for (;;) {
        if (stop.stop_requested()) {
            lock.current = PartsLock::State::stopped;
            return lock;
        }
        switch (file->try_lock()) {
            case LockFile::Attempt::taken:
                lock.current = PartsLock::State::held;
                lock.file = std::move(file);
                return lock;
            case LockFile::Attempt::failed:
                lock.why = file->failure();
                return lock;
            case LockFile::Attempt::busy:
                break;
        }
        if (!waiting && on_waiting) on_waiting();
        waiting = true;
        // Wakes at once when stop is requested.
        std::unique_lock sleeping(mutex);
        stop_or_timeout.wait_for(sleeping, stop, look_again_after, [] { return false; });
    }
}
