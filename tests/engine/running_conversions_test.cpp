#include "engine/running_conversions.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "engine/child_process.h"
#include "engine/conversion_job.h"
#include "helpers/read_progress_cases.h"
#include "helpers/test_support.h"

namespace {

using namespace test_support;

bool poll_until(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Converts sources with the stand-in engine, each on its own worker, while the
// test samples from outside. The engine reads read_bytes of its source and then
// holds it open for hold_ms.
struct Conversions {
    ScopedEnvironment touch{"STAND_IN_TOUCH", "1"};  // a whole part, or the conversion fails
    RunningConversions running;
    OutputGuard guard;
    std::vector<std::thread> workers;

    void start(const std::string& source) {
        workers.emplace_back([this, source] {
            try {
                std::optional<RunningConversions::Entry> listed;
                convert_video(STAND_IN_ENGINE_PATH, source, guard, list_when_started(running, source, listed));
            } catch (const std::exception& failure) {
                ADD_FAILURE() << failure.what();
            }
        });
    }
    // The first sample that satisfies wanted, or the last one taken when none
    // does within a few seconds.
    ReadProgress sample_when(const std::function<bool(const ReadProgress&)>& wanted) {
        ReadProgress progress;
        poll_until([&] { return wanted(progress = running.sample()); });
        return progress;
    }
    ~Conversions() {
        for (auto& worker : workers) worker.join();
    }
};

TEST(RunningConversions, TellHowFarTheEngineHasReadItsSource) {
    std::vector<ReadCase> cases(std::begin(read_cases), std::end(read_cases));
    cases.push_back({"read through a pipe: no descriptor of the file", 40000, "12288", true, false, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDirectory dir;
        const auto source = dir / "source.mkv";
        write_file(source, std::string(c.size, 'v'));
        ScopedEnvironment read("STAND_IN_READ_BYTES", c.read_bytes);
        ScopedEnvironment pipe("STAND_IN_READ_THROUGH_PIPE", c.through_pipe ? "1" : "0");
        ScopedEnvironment hold("STAND_IN_SLEEP_MS", "800");
        Conversions conversions;
        conversions.start(source.string());
        const auto progress = conversions.sample_when([&](const ReadProgress& p) {
            return p.conversions == 1 && p.known == c.known && p.bytes_read == c.bytes_read;
        });
        EXPECT_EQ(progress.conversions, 1u);
        EXPECT_EQ(progress.known, c.known);
        if (c.known) {
            EXPECT_EQ(progress.bytes_read, c.bytes_read);
            EXPECT_EQ(progress.bytes_total, c.size);
        }
    }
}

TEST(RunningConversions, SeveralAtOnceAreSummedAndEndedOnesLeaveTheSum) {
    TempDirectory dir;
    write_file(dir / "a.mkv", std::string(4000, 'a'));
    write_file(dir / "b.mkv", std::string(16000, 'b'));
    ScopedEnvironment read("STAND_IN_READ_BYTES", "1000");
    ScopedEnvironment hold("STAND_IN_SLEEP_MS", "1500");
    Conversions conversions;
    const auto before = conversions.running.sample();
    EXPECT_EQ(before.conversions, 0u);
    EXPECT_FALSE(before.known);

    conversions.start((dir / "a.mkv").string());
    conversions.start((dir / "b.mkv").string());
    const auto both = conversions.sample_when(
        [](const ReadProgress& p) { return p.conversions == 2 && p.known && p.bytes_read == 2000; });
    EXPECT_EQ(both.conversions, 2u);
    EXPECT_EQ(both.bytes_read, 2000u);
    EXPECT_EQ(both.bytes_total, 20000u);

    for (auto& worker : conversions.workers) worker.join();
    conversions.workers.clear();
    const auto after = conversions.running.sample();
    EXPECT_EQ(after.conversions, 0u);
    EXPECT_FALSE(after.known);
    EXPECT_NE(after.generation, both.generation);
}

// A pipe or device is something FFmpeg can read, but has no size to be read through.
TEST(RunningConversions, OnlyARegularFileHasASize) {
    TempDirectory dir;
    write_file(dir / "file", "12345");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto file = identify_file((dir / "file").string());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 5u);
    const auto fifo = identify_file((dir / "fifo").string());
    ASSERT_TRUE(fifo);
    EXPECT_FALSE(fifo->size);
    EXPECT_NE(fifo->inode, file->inode);
    EXPECT_FALSE(identify_file((dir / "missing").string()));
}

// The child closes its source and opens another file under the same number,
// then opens the source again under another: the other file's offset is never
// taken for the source's, and the source is found again.
TEST(RunningConversions, ADescriptorNumberGivenToAnotherFileIsNotReadAsTheSource) {
    TempDirectory dir;
    const auto source = dir / "source.mkv", other = dir / "other.mkv";
    write_file(source, std::string(2000, 's'));
    write_file(other, std::string(4000, 'o'));
    std::atomic<ChildId> child{0};
    std::atomic<bool> ended{false};
    const std::string steps =
        "exec 3<\"$1\"; read -r -N 1000 -u 3 _; sleep 0.5; exec 3<&-; exec 3<\"$2\"; "
        "read -r -N 3000 -u 3 _; sleep 0.5; exec 5<\"$1\"; read -r -N 200 -u 5 _; sleep 0.5";
    std::thread runner([&] {
        run_program({"/bin/bash", "-c", steps, "steps", source.string(), other.string()},
                    [&](long long pid) { child = pid; });
        ended = true;
    });
    ASSERT_TRUE(poll_until([&] { return child != 0; }));
    ReadPosition position(child, *identify_file(source.string()));
    // Each change of what is read, until the child has ended.
    std::vector<std::optional<std::uint64_t>> seen;
    while (!ended) {
        const auto read = position.bytes_read();
        if (seen.empty() || seen.back() != read) seen.push_back(read);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    runner.join();
    for (const auto& read : seen) EXPECT_TRUE(!read || *read <= 2000) << *read;
    const auto first = std::find(seen.begin(), seen.end(), std::optional<std::uint64_t>(1000));
    const auto gap = std::find(first, seen.end(), std::nullopt);
    EXPECT_NE(std::find(gap, seen.end(), std::optional<std::uint64_t>(200)), seen.end());
}

}  // namespace
