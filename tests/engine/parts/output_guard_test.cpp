#include "engine/parts/output_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace {

TEST(OutputGuard, OneHolderPerKeyWhileOtherKeysProceed) {
    OutputGuard guard;
    std::atomic<int> inside_same{0};
    std::atomic<int> most_inside_same{0};
    std::atomic<bool> other_key_got_through{false};

    std::vector<std::jthread> workers;
    workers.reserve(6);
    for (int i = 0; i < 6; ++i) {
        workers.emplace_back([&] {
            const auto claim = guard.claim({"device 1 inode 2", "CLIP"});
            const int now = ++inside_same;
            int seen = most_inside_same.load();
            while (now > seen && !most_inside_same.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --inside_same;
        });
    }
    {
        // While one key is held, keys of another stem or another folder are not
        // held up by it.
        const auto held = guard.claim({"device 1 inode 2", "HELD"});
        std::jthread([&] {
            const auto other_stem = guard.claim({"device 1 inode 2", "OTHER"});
            const auto other_folder = guard.claim({"device 1 inode 3", "HELD"});
            other_key_got_through = true;
        }).join();
    }
    for (auto& worker : workers) worker.join();

    EXPECT_EQ(most_inside_same.load(), 1);
    EXPECT_TRUE(other_key_got_through);
}

// A stop ends a wait for a key another claim holds, and holds nothing: the
// holder keeps it, and the next claim after the holder gets it.
TEST(OutputGuard, AStopEndsAWaitWithoutTheKey) {
    OutputGuard guard;
    const OutputKey key{"device 1 inode 2", "CLIP"};
    std::optional<OutputGuard::Claim> holder(std::in_place, guard, key, std::stop_token{});
    std::stop_source stop;
    std::atomic<bool> waiting{false};
    std::jthread stopper([&] {
        while (!waiting) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request_stop();
    });
    waiting = true;
    EXPECT_FALSE(guard.claim(key, stop.get_token()).held());

    std::stop_source stopped_already;
    stopped_already.request_stop();
    holder.reset();
    EXPECT_FALSE(guard.claim(key, stopped_already.get_token()).held()) << "a stopped claim took a free key";
    EXPECT_TRUE(guard.claim(key).held());
}

}  // namespace
