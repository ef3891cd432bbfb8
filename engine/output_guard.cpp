#include "engine/output_guard.h"

#include <utility>

OutputGuard::Claim::Claim(OutputGuard& owner, OutputKey claimed) : guard(owner), key(std::move(claimed)) {
    std::unique_lock lock(guard.mutex);
    guard.released.wait(lock, [&] { return !guard.busy.contains(key); });
    guard.busy.insert(key);
}

OutputGuard::Claim::~Claim() {
    {
        std::lock_guard lock(guard.mutex);
        guard.busy.erase(key);
    }
    // Waiters for other keys wake too and go back to sleep; claims are few and long.
    guard.released.notify_all();
}
