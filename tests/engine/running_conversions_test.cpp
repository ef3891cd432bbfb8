/*
 * Checks what RunningConversions reports while conversions are under way. Each test writes a
 * made-up FFmpeg report as the source file, and Conversions runs convert_video on it in a worker
 * thread, whose callbacks feed the shared RunningConversions. The test thread polls sample()
 * meanwhile, so the engine has to hold on long enough for the awaited state to be seen. Joining
 * the workers ends their entries.
 */
#include "engine/running_conversions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "engine/conversion_job.h"
#include "helpers/test_support.h"

namespace {

using namespace test_support;

bool poll_until(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tried before the clock is looked at, so it runs at least once even if the
    // deadline has passed.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string header(const std::string& duration) {
    return "Input #0, matroska,webm, from 'source.mkv':\n  Metadata:\n    ENCODER         : Lavf59.27.100\n"
           "  Duration: " +
           duration + ", start: 0.000000, bitrate: 62 kb/s\n  Stream #0:0: Video: h264\n";
}

std::string statistics(const std::string& time) {
    // FFmpeg redraws this line in place, so it ends in a carriage return with no line feed.
    return "frame=  250 fps= 48 q=29.0 size=N/A time=" + time + " bitrate=N/A speed=9.58x    \r";
}

// Converts sources with the stand-in engine, each on its own worker, while the
// test samples from outside. The engine writes each source's own bytes to its
// standard error, as FFmpeg's report, and then holds on.
struct Conversions {
    ScopedEnvironment touch{"STAND_IN_TOUCH", "1"};  // a whole part, or the conversion fails
    ScopedEnvironment report{"STAND_IN_STDERR_FROM_INPUT", "1"};
    RunningConversions running;
    OutputGuard guard;
    // Must stay the last member: it is destroyed first, and each jthread joins then, so running,
    // guard and the environment settings outlast the threads that use them.
    std::vector<std::jthread> workers;

    void start(const std::string& source, std::size_t place = 1, std::size_t batch_size = 1) {
        // Everything but this is captured by value, because the worker runs on after start has
        // returned.
        workers.emplace_back([this, source, place, batch_size] {
            try {
                // Declared outside the listing that refers to it, so it outlives the callbacks,
                // and is gone before the thread can be joined.
                std::optional<RunningConversions::Entry> listed;
                const auto listing = list_while_running(running, listed, source, {place, batch_size});
                convert_video(STAND_IN_ENGINE_PATH, source, guard, listing.on_started, listing.on_output);
            } catch (const std::exception& failure) {
                // An exception leaving the thread's function would end the whole test program, so
                // it is turned into a test failure.
                ADD_FAILURE() << failure.what();
            }
        });
    }
    // The first sample that satisfies wanted, or the last one taken when none
    // does within a few seconds.
    ConversionProgress sample_when(const std::function<bool(const ConversionProgress&)>& wanted) {
        ConversionProgress progress;
        // Keeps the very sample that was judged. Taking another afterwards could find the
        // conversion already ended.
        poll_until([&] { return wanted(progress = running.sample()); });
        return progress;
    }
};

TEST(RunningConversions, TellHowFarFfmpegSaysItHasGot) {
    const struct {
        const char* what;
        std::string report;
        bool known;
        double converted, total;
    } cases[] = {
        {"the header, no statistics yet", header("00:10:00.00"), true, 0, 600},
        {"part converted", header("00:10:00.00") + statistics("00:00:10.00") + statistics("00:02:30.50"), true, 150.5,
         600},
        {"the last frames a little past the stated length", header("00:10:00.00") + statistics("00:10:00.08"), true,
         600, 600},
        {"no length: a pipe or a live source", header("N/A") + statistics("00:02:00.00"), false, 0, 0},
        {"nothing said yet", "", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        const auto source = dir / "source.mkv";
        write_file(source, c.report);
        // Set before conversions is declared, so it is undone only after the worker has been
        // joined. The 800 ms leave time for many samples 10 ms apart.
        ScopedEnvironment hold("STAND_IN_SLEEP_MS", "800");
        Conversions conversions;
        conversions.start(source.string());
        const auto progress = conversions.sample_when([&](const ConversionProgress& p) {
            // The seconds are part of the condition because a sample taken early may not yet
            // include the last statistics: 00:02:30.50 has to arrive as 150.5.
            return p.conversions == 1 && p.known == c.known && p.seconds_converted == c.converted;
        });
        EXPECT_EQ(progress.conversions, 1u);
        EXPECT_EQ(progress.known, c.known);
        if (c.known) {
            EXPECT_DOUBLE_EQ(progress.seconds_converted, c.converted);
            EXPECT_DOUBLE_EQ(progress.seconds_total, c.total);
        }
    }
}

TEST(RunningConversions, SeveralAtOnceAreSummedAndEndedOnesLeaveTheSum) {
    TempDirectory dir;
    write_file(dir / "a.mkv", header("00:01:40.00") + statistics("00:00:50.00"));
    write_file(dir / "b.mkv", header("00:05:00.00") + statistics("00:00:30.00"));
    ScopedEnvironment hold("STAND_IN_SLEEP_MS", "1500");
    Conversions conversions;
    const auto before = conversions.running.sample();
    EXPECT_EQ(before.conversions, 0u);
    EXPECT_FALSE(before.known);

    conversions.start((dir / "a.mkv").string());
    conversions.start((dir / "b.mkv").string());
    // 50 of 100 s and 30 of 300 s add up to 80 of 400. Whole seconds make the exact comparison
    // sound.
    const auto both = conversions.sample_when(
        [](const ConversionProgress& p) { return p.conversions == 2 && p.known && p.seconds_converted == 80; });
    EXPECT_EQ(both.conversions, 2u);
    EXPECT_DOUBLE_EQ(both.seconds_converted, 80);
    EXPECT_DOUBLE_EQ(both.seconds_total, 400);

    // Destroying the jthreads waits for both conversions, so the next sample cannot catch one
    // still listed.
    conversions.workers.clear();
    const auto after = conversions.running.sample();
    EXPECT_EQ(after.conversions, 0u);
    EXPECT_FALSE(after.known);
    EXPECT_NE(after.generation, both.generation);
}

TEST(RunningConversions, TellWhichFilesConvertAndWhereTheyAreInTheirBatches) {
    TempDirectory dir;
    write_file(dir / "a.mkv", header("00:01:40.00"));
    write_file(dir / "b.mkv", header("00:01:40.00"));
    ScopedEnvironment hold("STAND_IN_SLEEP_MS", "1500");
    Conversions conversions;
    conversions.start((dir / "a.mkv").string(), 2, 5);
    const auto one = conversions.sample_when([](const ConversionProgress& p) { return p.conversions == 1; });
    EXPECT_EQ(one.name, "a.mkv");
    EXPECT_EQ(one.place, 2u);
    EXPECT_EQ(one.files, 5u);

    // Of two batches, the files begun and the files in all, summed.
    conversions.start((dir / "b.mkv").string(), 1, 7);
    const auto both = conversions.sample_when([](const ConversionProgress& p) { return p.conversions == 2; });
    // One name cannot stand for two files, so it is empty; the places give 2 + 1 and the files 5 +
    // 7.
    EXPECT_EQ(both.name, "");
    EXPECT_EQ(both.place, 3u);
    EXPECT_EQ(both.files, 12u);
}

// A download or a recording dropped before it ended: FFmpeg took its length
// from the size it saw at the start, so that length no longer holds.
TEST(RunningConversions, ASourceThatGrowsWhileItConvertsCountsAsOfNoKnownLengthFromThenOn) {
    TempDirectory dir;
    const auto growing = dir / "growing.ts", shrinking = dir / "shrinking.ts";
    const auto report = header("00:01:40.00") + statistics("00:00:50.00");
    write_file(growing, report);
    write_file(shrinking, report + std::string(100, ' '));
    ScopedEnvironment hold("STAND_IN_SLEEP_MS", "2000");
    Conversions conversions;
    conversions.start(growing.string());
    conversions.start(shrinking.string());
    const auto known = [](const ConversionProgress& p) { return p.conversions == 2 && p.known; };
    // Both reports must have been read before the files are touched, or a length not yet known
    // could pass for one withdrawn.
    ASSERT_TRUE(known(conversions.sample_when(known)));
    conversions.running.look_for_growth();
    EXPECT_TRUE(known(conversions.running.sample())) << "nothing grew yet";

    // Cut short is a change the box tells of, but not a length that went on.
    write_file(shrinking, report);
    // The file is now 100 bytes shorter, and both lengths still hold.
    conversions.running.look_for_growth();
    EXPECT_TRUE(known(conversions.running.sample()));

    write_file(growing, report + "more bytes");
    conversions.running.look_for_growth();
    const auto grown = conversions.running.sample();
    EXPECT_EQ(grown.conversions, 2u);
    // Ten more bytes in one source are enough to make the joint length unknown, though the other
    // source's still holds and both go on converting.
    EXPECT_FALSE(grown.known);
}

}  // namespace
