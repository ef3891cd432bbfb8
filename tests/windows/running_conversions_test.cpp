#include "engine/running_conversions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/conversion_job.h"
#include "helpers/read_progress_cases.h"
#include "windows/windows_test_support.h"

namespace {

using namespace test_support;

// The stand-in engine reads part of its source and holds it open; the figure is
// read from its own handle of the file, from outside it.
TEST(RunningConversions, TellHowFarTheEngineHasReadItsSource) {
    for (const auto& c : read_cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        const auto source = dir / "source \xC3\xA9t\xC3\xA9.mkv";
        write_file(source, std::string(c.size, 'v'));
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
        } while (!(progress.conversions == 1 && progress.known == c.known && progress.bytes_read == c.bytes_read) &&
                 std::chrono::steady_clock::now() < give_up);
        worker.join();
        EXPECT_EQ(progress.conversions, 1u);
        EXPECT_EQ(progress.known, c.known);
        if (c.known) {
            EXPECT_EQ(progress.bytes_read, c.bytes_read);
            EXPECT_EQ(progress.bytes_total, c.size);
        }
        const auto after = running.sample();
        EXPECT_EQ(after.conversions, 0u);
        EXPECT_FALSE(after.known);
    }
}

}  // namespace
