#include "engine/output_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
            const auto claim = guard.claim("/v/clip");
            const int now = ++inside_same;
            int seen = most_inside_same.load();
            while (now > seen && !most_inside_same.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            --inside_same;
        });
    }
    {
        // While one key is held, another key is not held up by it.
        const auto held = guard.claim("/v/held");
        std::jthread([&] {
            const auto claim = guard.claim("/v/other");
            other_key_got_through = true;
        }).join();
    }
    for (auto& worker : workers) worker.join();

    EXPECT_EQ(most_inside_same.load(), 1);
    EXPECT_TRUE(other_key_got_through);
}

// "CLIP.mov" and "clip.mp4" dropped together write the same parts where the
// file system ignores case, so the second conversion must wait there.
TEST(OutputGuard, KeysDifferingInCaseAreOneKeyOnlyWhereTheFileSystemIgnoresCase) {
    for (const auto rules : {NameCase::ignored, NameCase::sensitive}) {
        OutputGuard guard(rules);
        std::atomic<bool> second_got_through{false};
        std::jthread second;
        {
            const auto first = guard.claim("C:\\Videos\\CLIP");
            second = std::jthread([&] {
                const auto claim = guard.claim("c:\\videos\\clip");
                second_got_through = true;
            });
            if (rules == NameCase::sensitive) {
                second.join();
                EXPECT_TRUE(second_got_through) << "a key of another spelling was held up";
                continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(second_got_through) << "both conversions of one set of parts ran at once";
        }
        second.join();
        EXPECT_TRUE(second_got_through);
    }
}

}  // namespace
