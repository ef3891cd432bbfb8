#include "engine/running_conversions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/conversion_job.h"
#include "windows_test_support.h"

namespace {

using namespace test_support;

// The stand-in engine reads part of its source and holds it open; the figure is
// read from its own handle of the file, from outside it.
TEST(RunningConversions, TellHowFarTheEngineHasReadItsSource) {
    const struct {
        const char* what;
        const char* read_bytes;
        std::uint64_t expected;
    } cases[] = {
        {"opened, nothing read yet", "0", 0},
        {"part read", "12288", 12288},
        {"read to the end and still running", "40000", 40000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        const auto source = dir / "source \xC3\xA9t\xC3\xA9.mkv";
        write_file(source, std::string(40000, 'v'));
        ScopedEnvironment read("STAND_IN_READ_BYTES", c.read_bytes);
        ScopedEnvironment hold("STAND_IN_SLEEP_MS", "1500");
        ScopedEnvironment touch("STAND_IN_TOUCH", "1");
        RunningConversions running;
        OutputGuard guard;
        std::thread worker([&] {
            const auto path = utf8_text(source);
            std::optional<RunningConversions::Entry> listed;
            EXPECT_NO_THROW(
                convert_video(utf8_text(stand_in_engine()), path, guard, list_when_started(running, path, listed)));
        });
        ReadProgress progress;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            progress = running.sample();
        } while (!(progress.known && progress.bytes_read == c.expected) && std::chrono::steady_clock::now() < give_up);
        worker.join();
        EXPECT_EQ(progress.conversions, 1u);
        EXPECT_TRUE(progress.known);
        EXPECT_EQ(progress.bytes_read, c.expected);
        EXPECT_EQ(progress.bytes_total, 40000u);
        const auto after = running.sample();
        EXPECT_EQ(after.conversions, 0u);
        EXPECT_FALSE(after.known);
    }
}

}  // namespace
