// The claim on a set of parts across running copies of the program, against the
// real Windows API: a file opened without sharing, whose handle FFmpeg inherits.

#include "engine/parts/parts_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "engine/conversion_job.h"
#include "windows/windows_test_support.h"

namespace {

using namespace test_support;
using State = PartsLock::State;

// The engine keeps the claim after the program has let go of its own handle, as
// when the program was closed or killed, and until it ends; a stop ends a wait.
TEST(PartsLock, TheEnginesInheritedHandleHoldsThePartsUntilItEnds) {
    TempDirectory work;
    const auto gate = work / "gate";
    ScopedEnvironment wait("STAND_IN_WAIT_FOR", utf8_text(gate));
    const OutputKey key{"volume 1 file 2", "CLIP"};
    std::optional<PartsLock> lock(lock_parts(key, {}));
    ASSERT_EQ(lock->state(), State::held);

    std::atomic<bool> started{false};
    std::jthread engine([&, handle = lock->inheritable()] {
        run_program(
            {utf8_text(stand_in_engine())}, [&](long long) { started = true; }, {}, {}, handle);
    });
    ASSERT_TRUE(eventually([&] { return started.load(); }));
    lock.reset();

    // Waiting for the engine, not for this program: a stop ends that wait.
    std::stop_source stop;
    std::atomic<bool> waiting{false};
    std::atomic<bool> returned{false};  // without waiting, when the claim is not held
    std::optional<State> stopped;
    {
        std::jthread waiter([&] {
            stopped = lock_parts(key, stop.get_token(), [&] { waiting = true; }).state();
            returned = true;
        });
        EXPECT_TRUE(eventually([&] { return waiting || returned; }));
        EXPECT_TRUE(waiting) << "the engine's handle did not hold the parts";
        stop.request_stop();
    }
    EXPECT_EQ(stopped, State::stopped);

    std::atomic<bool> waiting_again{false};
    std::atomic<bool> returned_again{false};
    std::optional<State> taken;
    {
        std::jthread waiter([&] {
            taken = lock_parts(key, {}, [&] { waiting_again = true; }).state();
            returned_again = true;
        });
        EXPECT_TRUE(eventually([&] { return waiting_again || returned_again; }));
        EXPECT_TRUE(waiting_again);
        write_file(gate, "");
    }
    EXPECT_EQ(taken, State::held);
}

TEST(PartsLock, WithoutALockFolderTheConversionRunsAndSaysWhy) {
    TempDirectory work;
    const auto not_a_folder = work / "local";
    write_file(not_a_folder, "");
    ScopedEnvironment local("LOCALAPPDATA", utf8_text(not_a_folder));
    ScopedEnvironment touch("STAND_IN_TOUCH", "1");
    const auto source = utf8_text(work / "clip.mov");
    write_file(utf8_path(source), "source");
    OutputGuard guard;
    const auto outcome = convert_video(utf8_text(stand_in_engine()), source, guard);
    EXPECT_EQ(outcome.result, ConversionOutcome::Result::finished);
    ASSERT_TRUE(outcome.unlocked);
    EXPECT_EQ(outcome.unlocked->step, LockFailure::Step::no_folder);
    EXPECT_EQ(outcome.unlocked->path, utf8_text(not_a_folder) + "\\Quenfold");
    EXPECT_NE(outcome.unlocked->error_text, "");
}

}  // namespace
