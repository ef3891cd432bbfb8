#include "engine/running_conversions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/conversion_job.h"
#include "windows_test_support.h"

namespace {

using namespace test_support;

// What the stand-in engine writes to its standard error reaches the figure, as
// FFmpeg's report would.
TEST(RunningConversions, TellHowFarFfmpegSaysItHasGot) {
    TempDirectory dir;
    const auto source = dir / "source \xC3\xA9t\xC3\xA9.mkv";
    write_file(source, "source");
    write_file(dir / "report",
               "Input #0, matroska,webm, from 'source.mkv':\r\n  Duration: 00:10:00.00, start: 0.000000\r\n"
               "frame=  250 fps= 48 q=29.0 size=N/A time=00:02:30.00 bitrate=N/A speed=9.58x    \r");
    ScopedEnvironment report("STAND_IN_STDERR", utf8_text(dir / "report"));
    // The engine sleeps after writing the report, so the conversion is still under way while the
    // loop below samples it.
    ScopedEnvironment hold("STAND_IN_SLEEP_MS", "1500");
    ScopedEnvironment touch("STAND_IN_TOUCH", "1");
    RunningConversions running;
    OutputGuard guard;
    ConversionProgress progress;
    {
        // Joined at the end of this block, so the sample taken after it comes once convert_video
        // has ended.
        const std::jthread worker([&] {
            const auto path = utf8_text(source);
            std::optional<RunningConversions::Entry> listed;
            const auto listing = list_while_running(running, listed);
            EXPECT_NO_THROW(
                convert_video(utf8_text(stand_in_engine()), path, guard, listing.on_started, listing.on_output));
        });
        // The deadline turns a figure that never arrives into failed expectations instead of an
        // endless loop.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            progress = running.sample();
        } while (!(progress.known && progress.seconds_converted == 150) && std::chrono::steady_clock::now() < give_up);
    }
    EXPECT_EQ(progress.conversions, 1u);
    EXPECT_TRUE(progress.known);
    // time=00:02:30.00 is 2 * 60 + 30 = 150 seconds; Duration 00:10:00.00 is 600.
    EXPECT_DOUBLE_EQ(progress.seconds_converted, 150);
    EXPECT_DOUBLE_EQ(progress.seconds_total, 600);
    const auto after = running.sample();
    EXPECT_EQ(after.conversions, 0u);
    EXPECT_FALSE(after.known);
}

}  // namespace
