#include "engine/parts/output_guard.h"

#include <utility>

OutputGuard::Claim::Claim(OutputGuard& owner, OutputKey claimed, const std::stop_token& stop)
    : guard(owner), key(std::move(claimed)) {
    std::unique_lock lock(guard.mutex);
    // A stop wins over a key freed at the same moment: what is stopped is not started.
    holding = guard.released.wait(lock, stop, [&] { return !guard.busy.contains(key); }) && !stop.stop_requested();
    if (holding) guard.busy.insert(key);
}

OutputGuard::Claim::~Claim() {
    if (!holding) return;
    {
        std::lock_guard lock(guard.mutex);
        guard.busy.erase(key);
    }
    // Waiters for other keys wake too and go back to sleep; claims are few and long.
    guard.released.notify_all();
}
