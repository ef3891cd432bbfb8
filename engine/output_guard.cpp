#include "engine/output_guard.h"

OutputGuard::Claim::Claim(OutputGuard& owner, const std::string& claimed)
    : guard(owner), key(comparable_name(claimed, owner.name_case)) {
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
