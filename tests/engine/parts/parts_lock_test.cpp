#include "engine/parts/parts_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "engine/conversion_job.h"
#include "engine/parts/output_names.h"
#include "helpers/test_support.h"

namespace {

using namespace test_support;
using State = PartsLock::State;

TEST(PartsLock, EachKeyHasOneFixedPlainNameOfItsOwn) {
    const OutputKey keys[] = {
        {"device 1 inode 2", "clip"}, {"device 1 inode 2", "clip2"}, {"device 1 inode 3", "clip"},
        {"device 1 inode 2c", "lip"}, {"/no/such/folder", "clip"},   {"volume 7 file 9", "CLIP"},
    };
    std::set<std::string> names;
    for (const auto& key : keys) {
        const auto name = lock_file_name(key);
        EXPECT_EQ(name, lock_file_name(OutputKey(key))) << "not the same name each time";
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-."), std::string::npos) << name;
        EXPECT_LE(name.size(), 32u) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), std::size(keys)) << "two keys share a lock file";
    // The name must not change between versions or systems: every running copy,
    // an older one too, meets at it (FNV-1a of folder, NUL, stem).
    EXPECT_EQ(lock_file_name({"device 1 inode 2", "clip"}), "parts-fc9c1b0d9290b975.lock");
}

TEST(PartsLock, OtherStemsGoAheadWhileOneIsHeldAndAStopEndsTheWaitForIt) {
    const OutputKey held_key{"device 1 inode 2", "held"};
    const auto held = lock_parts(held_key, {});
    ASSERT_EQ(held.state(), State::held);
    ASSERT_NE(held.inheritable(), no_inherited_file);

    bool other_waited = false;
    const auto other = lock_parts({"device 1 inode 2", "other"}, {}, [&] { other_waited = true; });
    EXPECT_EQ(other.state(), State::held);
    EXPECT_FALSE(other_waited);

    // The lock is the open file's, so even this process's second open waits for it.
    std::stop_source stop;
    std::atomic<bool> waiting{false};
    std::optional<State> ended;
    std::jthread waiter([&] { ended = lock_parts(held_key, stop.get_token(), [&] { waiting = true; }).state(); });
    EXPECT_TRUE(eventually([&] { return waiting.load(); }));
    stop.request_stop();
    waiter.join();
    EXPECT_EQ(ended, State::stopped);
}

// An engine that runs until the test lets it end, logging its start and end.
struct GatedEngine {
    TempDirectory work;
    fs::path gate = work / "gate", log = work / "runs.log";
    std::string source = (work / "clip.mov").string();
    ScopedEnvironment wait{"STAND_IN_WAIT_FOR", gate.string()};
    ScopedEnvironment logged{"STAND_IN_LOG", log.string()};
    ScopedEnvironment touch{"STAND_IN_TOUCH", "1"};
    GatedEngine() { write_file(source, "source"); }
    // No engine outlives its test: each orphan logs its end before it goes.
    ~GatedEngine() {
        try {
            write_file(gate, "");
            eventually([&] { return lines_of(log).size() >= orphans; });
        } catch (const std::exception&) {
        }
    }
    GatedEngine(const GatedEngine&) = delete;
    GatedEngine& operator=(const GatedEngine&) = delete;
    std::size_t orphans = 0;

    // A program of its own converts source and ends as soon as its engine has
    // started, leaving the engine running alone, as a closed or killed Quenfold does.
    void orphan_an_engine() {
        ++orphans;
        const pid_t program = fork();
        ASSERT_NE(program, -1);
        if (program == 0) {
            OutputGuard guard;
            convert_video(STAND_IN_ENGINE_PATH, source, guard, [](long long) { _exit(0); });
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(program, &status, 0), program);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the engine was not started";
    }
};

TEST(PartsLock, AnEngineWhoseProgramHasEndedHoldsItsPartsUntilItEnds) {
    GatedEngine engine;
    engine.orphan_an_engine();

    std::atomic<bool> waiting{false}, started{false};  // started: its engine, when the claim is not held
    std::optional<ConversionOutcome> outcome;
    std::jthread second([&] {
        OutputGuard guard;
        outcome = convert_video(
            STAND_IN_ENGINE_PATH, engine.source, guard, [&](long long) { started = true; }, {}, {},
            [&] { waiting = true; });
    });
    EXPECT_TRUE(eventually([&] { return waiting || started; }));
    EXPECT_TRUE(waiting) << "the second conversion did not wait";
    EXPECT_TRUE(lines_of(engine.log).empty()) << "an engine ended while the gate was shut";
    write_file(engine.gate, "");
    second.join();

    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, ConversionOutcome::Result::finished);
    EXPECT_FALSE(outcome->unlocked);
    const auto runs = lines_of(engine.log);
    ASSERT_EQ(runs.size(), 2u);
    long long first_start = 0, first_end = 0, second_start = 0, second_end = 0;
    std::istringstream(runs[0]) >> first_start >> first_end;
    std::istringstream(runs[1]) >> second_start >> second_end;
    EXPECT_LE(first_end, second_start) << "the two engines wrote the same parts at once";
}

TEST(PartsLock, AStopWhileWaitingForAnotherProgramsEngineStartsNoEngine) {
    GatedEngine engine;
    engine.orphan_an_engine();
    std::stop_source stop;
    std::atomic<bool> waiting{false}, started{false};
    std::optional<ConversionOutcome> outcome;
    std::jthread second([&] {
        OutputGuard guard;
        outcome = convert_video(
            STAND_IN_ENGINE_PATH, engine.source, guard, [&](long long) { started = true; }, {}, stop.get_token(),
            [&] { waiting = true; });
    });
    EXPECT_TRUE(eventually([&] { return waiting || started; }));
    EXPECT_TRUE(waiting) << "the second conversion did not wait";
    stop.request_stop();
    if (!waiting) write_file(engine.gate, "");  // its own engine runs then
    second.join();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->result, ConversionOutcome::Result::stopped);
    EXPECT_TRUE(outcome->program.arguments.empty()) << "an engine was started";
}

// Where no lock folder can be had, the conversion runs unguarded and tells why.
TEST(PartsLock, WithoutAUsableLockFolderTheConversionRunsAndSaysWhy) {
    using Step = LockFailure::Step;
    TempDirectory work;
    const auto uid = std::to_string(geteuid());
    const auto a_file = work / "a-file";
    write_file(a_file, "");
    const auto open_to_all = work / "open";
    fs::create_directories(open_to_all / "quenfold");
    fs::permissions(open_to_all / "quenfold", fs::perms::all);
    const auto temporary = work / "tmp";
    fs::create_directories(temporary / "elsewhere");
    fs::create_directory_symlink(temporary / "elsewhere", temporary / ("quenfold-" + uid));
    const auto others = work / "others";
    fs::create_directories(others / ("quenfold-" + uid));
    const bool can_give_away = chown((others / ("quenfold-" + uid)).c_str(), 65534, 65534) == 0;
    fs::permissions(others / ("quenfold-" + uid), fs::perms::owner_all, fs::perm_options::replace);
    const struct {
        std::string runtime, temporary;
        Step step;
        std::string path;
    } cases[] = {
        {a_file.string(), "", Step::no_folder, (a_file / "quenfold").string()},
        {(work / "missing").string(), "", Step::no_folder, (work / "missing" / "quenfold").string()},
        {open_to_all.string(), "", Step::folder_not_private, (open_to_all / "quenfold").string()},
        // The temporary folder is everyone's: a link or another user's folder there is refused.
        {"", temporary.string(), Step::no_folder, (temporary / ("quenfold-" + uid)).string()},
        {"", others.string(), Step::folder_not_private, (others / ("quenfold-" + uid)).string()},
    };
    for (const auto& c : cases) {
        if (c.temporary == others.string() && !can_give_away) continue;
        SCOPED_TRACE(c.path);
        ScopedEnvironment runtime("XDG_RUNTIME_DIR", c.runtime);
        ScopedEnvironment temporary_folder("TMPDIR", c.temporary);
        ScopedEnvironment touch("STAND_IN_TOUCH", "1");
        const auto source = work / "clip.mov";
        write_file(source, "source");
        fs::remove(work / "clip_part000.mp4");
        OutputGuard guard;
        const auto outcome = convert_video(STAND_IN_ENGINE_PATH, source.string(), guard);
        EXPECT_EQ(outcome.result, ConversionOutcome::Result::finished);
        EXPECT_TRUE(fs::exists(work / "clip_part000.mp4"));
        ASSERT_TRUE(outcome.unlocked);
        EXPECT_EQ(outcome.unlocked->step, c.step);
        EXPECT_EQ(outcome.unlocked->path, c.path);
        EXPECT_EQ(outcome.unlocked->error_text.empty(), c.step == Step::folder_not_private);
    }
}

TEST(PartsLock, WithoutARuntimeFolderThePrivateFolderIsMadeInTheTemporaryFolder) {
    TempDirectory work;
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", "relative/is/ignored");
    ScopedEnvironment temporary("TMPDIR", work.path().string());
    const auto lock = lock_parts({"device 1 inode 2", "clip"}, {});
    EXPECT_EQ(lock.state(), State::held);
    struct stat facts {};
    const auto folder = work / ("quenfold-" + std::to_string(geteuid()));
    ASSERT_EQ(lstat(folder.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISDIR(facts.st_mode));
    EXPECT_EQ(facts.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::exists(folder / lock_file_name({"device 1 inode 2", "clip"})));
}

}  // namespace
