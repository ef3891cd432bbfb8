// A conversion cut short goes on from its first missing part, one finished is
// not done again, and whatever does not match exactly what was recorded is
// converted from its start: with the real FFmpeg on a source whose frames show
// their numbers, so that a join can be seen to miss or repeat none.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <numeric>
#include <stop_token>

#include "engine/conversion_job.h"
#include "engine/ffmpeg/engine_location.h"
#include "engine/parts/mp4_check.h"
#include "engine/parts/output_key.h"
#include "engine/record/parts_recorder.h"
#include "engine/record/state_folder.h"
#include "helpers/test_support.h"
#include "helpers/test_video.h"

namespace {

using namespace test_support;
using Result = ConversionOutcome::Result;

// Found on the first call and shared by the tests of this process; if locate_ffmpeg throws,
// nothing is stored and the next call looks again.
const std::string& ffmpeg() {
    static const std::string path = locate_ffmpeg();
    return path;
}

// The two zeros are fixed text, so this holds for numbers 0 to 9 only: 2 gives talk_part002.mp4,
// but 10 would give talk_part0010.mp4.
std::string part_name(int number) {
    return "talk_part00" + std::to_string(number) + ".mp4";
}

// True when the items of run stand side by side and in order, so that an option is matched
// together with its value and not with a value given elsewhere.
bool has_run(const std::vector<std::string>& arguments, const std::vector<std::string>& run) {
    return std::search(arguments.begin(), arguments.end(), run.begin(), run.end()) != arguments.end();
}

// The seek is exact only before the input.
bool seeks_before_input(const std::vector<std::string>& arguments, const std::string& seconds) {
    // The pair is looked for as a whole, so a seek to another second does not count. Without an
    // "-i" the second search gives end(), and a seek found anywhere passes.
    const std::vector<std::string> seek = {"-ss", seconds};
    const auto at = std::search(arguments.begin(), arguments.end(), seek.begin(), seek.end());
    return at != arguments.end() && at < std::find(arguments.begin(), arguments.end(), "-i");
}

std::string joined(const std::vector<std::string>& arguments) {
    std::string text;
    for (const auto& argument : arguments) text += (text.empty() ? "" : " ") + argument;
    return text;
}

// A 2,000 s source (parts 000 and 001 of 900 s, 002 of 200 s), and how its
// first conversion is cut short during part 001.
class CutShort : public ::testing::Test {
public:
    // A stop goes through the stop token, so that convert_video ends the run itself; a kill takes
    // the engine away from under it with SIGKILL, which a process cannot catch to tidy up.
    enum class Cut { stopped, killed };

    void SetUp() override { make_numbered_video(source, 2000); }

    ConversionOutcome cut_short(Cut how) {
        std::stop_source stop;
        // Stays 0 until the engine reports its start. The check before the kill matters, as kill()
        // with 0 would signal the whole process group of the test.
        long long pid = 0;
        auto outcome = convert_video(
            ffmpeg(), source.string(), guard, [&](long long started) { pid = started; },
            [&](std::string_view) {
                // Waits for part 001 to appear, as the engine has then gone past the 900 s of part
                // 000. Once a stop is requested, later calls do nothing.
                if (!fs::exists(dir / part_name(1)) || stop.stop_requested()) return;
                if (how == Cut::stopped)
                    stop.request_stop();
                else if (pid > 0)
                    kill(static_cast<pid_t>(pid), SIGKILL);
            },
            stop.get_token());
        // The two cuts must be told apart: a requested stop is no failure of the engine, while a
        // killed engine is one.
        EXPECT_EQ(outcome.result, how == Cut::stopped ? Result::stopped : Result::engine_failed);
        return outcome;
    }

    // The second run, by the stand-in engine, which only records its arguments.
    std::vector<std::string> arguments_of_next_run(ConversionOutcome* outcome = nullptr) {
        const auto arguments = dir / "arguments";
        ScopedEnvironment recorded("STAND_IN_ARGS", arguments.string());
        const auto next = convert_video(STAND_IN_ENGINE_PATH, source.string(), guard);
        if (outcome) *outcome = next;
        return fs::exists(arguments) ? recorded_arguments(arguments) : std::vector<std::string>{};
    }

    // Goes from the source to its output names, to their key, to the files of that key, so tests
    // can damage the record without knowing its name. The result is dereferenced unchecked and
    // must hold a value.
    fs::path record_path() const { return record_files(output_key(output_names(source.string())))->record; }

    // Declared before source, whose initialiser uses it: members are initialised in the order of
    // declaration. They are public because the table of changes reaches them through a CutShort&,
    // which a derived test class could not do with protected members.
    TempDirectory dir;
    fs::path source = dir / "talk.mkv";
    OutputGuard guard;
};

TEST_F(CutShort, ADropAgainGoesOnFromTheFirstMissingPartAndTheJoinIsSeamless) {
    for (const auto how : {Cut::stopped, Cut::killed}) {
        SCOPED_TRACE(how == Cut::stopped ? "stopped" : "killed");
        // Both rounds share one folder. A part 001 left from the first would meet the condition in
        // cut_short at once, and the second run would be cut before it had written part 000.
        for (int i = 0; i < 3; ++i) fs::remove(dir / part_name(i));
        const auto first = cut_short(how);
        if (how == Cut::stopped) {
            EXPECT_EQ(first.go_on_from, 1u);
        }
        // An empty text means no defect. This is an ASSERT because the comparisons below mean
        // nothing unless part 000 was whole before the second run.
        ASSERT_EQ(mp4_defect((dir / part_name(0)).string()), "");
        const auto kept = part_file(dir / part_name(0));

        // Empty until the callback is called, so the comparison with 900 also fails when going on
        // is never reported.
        std::optional<double> resumed_at;
        const auto outcome = convert_video(ffmpeg(), source.string(), guard, {}, {}, {}, {},
                                           [&](double seconds) { resumed_at = seconds; });
        EXPECT_EQ(outcome.result, Result::finished);
        EXPECT_TRUE(seeks_before_input(outcome.program.arguments, "900")) << joined(outcome.program.arguments);
        EXPECT_TRUE(has_run(outcome.program.arguments, {"-segment_start_number", "1"}));
        EXPECT_EQ(resumed_at, 900);
        // Part 000 is kept; the interrupted part 001 is made anew from its start, together with
        // 002, which makes two new ones.
        EXPECT_EQ(outcome.kept_parts, 1u);
        EXPECT_EQ(outcome.new_parts, 2u);
        EXPECT_EQ(part_file(dir / part_name(0)), kept) << "part 000 was written again";

        // Every frame of the source once, in order, across the three parts.
        std::vector<int> frames;
        // The numbers are strung together in part order, so a frame lost or doubled at a join
        // shifts everything after it and the comparison with the full count fails.
        for (int i = 0; i < 3; ++i) {
            const auto part = dir / part_name(i);
            EXPECT_EQ(mp4_defect(part.string()), "") << part;
            const auto numbers = frame_numbers(part);
            frames.insert(frames.end(), numbers.begin(), numbers.end());
            EXPECT_NEAR(video_seconds(part), i < 2 ? 900 : 200, 0.01) << part;
        }
        // 400 frames over 2,000 s are one per 5 s, so the join at 900 s lies between frames 179
        // and 180. Going on one frame too early would show 179 twice, one too late would leave out
        // 180.
        std::vector<int> expected(400);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(frames, expected);
    }
}

TEST_F(CutShort, ASecondDropOfAFinishedSourceStartsNoFfmpeg) {
    ASSERT_EQ(convert_video(ffmpeg(), source.string(), guard).result, Result::finished);
    ConversionOutcome again;
    EXPECT_EQ(arguments_of_next_run(&again), std::vector<std::string>{}) << "FFmpeg was started";
    // A result of its own, yet succeeded() holds for it too: callers need not treat a repeated
    // drop as a failure.
    EXPECT_EQ(again.result, Result::already_converted);
    EXPECT_TRUE(again.succeeded());
    EXPECT_EQ(again.kept_parts, 3u);
    // A part taken away is made again, and the parts before it are kept.
    fs::remove(dir / part_name(2));
    // With 000 and 001 still matching, the first missing part is 002, which starts at 2 x 900 =
    // 1800 s.
    const auto arguments = arguments_of_next_run();
    EXPECT_TRUE(seeks_before_input(arguments, "1800")) << joined(arguments);
    EXPECT_TRUE(has_run(arguments, {"-segment_start_number", "2"}));
}

TEST_F(CutShort, AnythingThatDoesNotMatchTheRecordConvertsFromTheStart) {
    // Each row is one change made between the cut and the next run. The first changes nothing and
    // must go on, which shows that in the other rows it is the change that prevents it.
    const struct {
        const char* what;
        std::function<void(CutShort&)> change;
        bool goes_on;
    } cases[] = {
        {"nothing changed", [](CutShort&) {}, true},
        {"the source touched",
         [](CutShort& t) { fs::last_write_time(t.source, fs::last_write_time(t.source) + std::chrono::seconds(1)); },
         false},
        {"the source replaced by a copy of itself",
         [](CutShort& t) {
             // The copy has the same bytes, size, time and, after the rename, the same path. What
             // differs is the file itself, so comparing only those facts would wrongly go on.
             const auto copy = t.dir / "copy.mkv";
             fs::copy_file(t.source, copy);
             fs::last_write_time(copy, fs::last_write_time(t.source));
             fs::rename(copy, t.source);
         },
         false},
        {"part 000 deleted", [](CutShort& t) { fs::remove(t.dir / part_name(0)); }, false},
        {"part 000 replaced by another file of its name",
         [](CutShort& t) {
             fs::copy_file(t.dir / part_name(1), t.dir / part_name(0), fs::copy_options::overwrite_existing);
         },
         false},
        {"part 000 edited in place, its time put back",
         [](CutShort& t) {
             // With the old time restored, the modification time gives nothing away; the file is
             // one byte shorter.
             const auto part = t.dir / part_name(0);
             const auto written = fs::last_write_time(part);
             fs::resize_file(part, fs::file_size(part) - 1);
             fs::last_write_time(part, written);
         },
         false},
        {"the record torn", [](CutShort& t) { fs::resize_file(t.record_path(), fs::file_size(t.record_path()) / 2); },
         false},
        {"the record of other arguments",
         [](CutShort& t) {
             // The searched text is 11 characters long, so replacing 12 also takes the first
             // character of the value and puts a 1 there; the record keeps its length. Were the
             // line absent, find would give npos and replace would throw, so the row cannot pass
             // unnoticed.
             auto text = read_file(t.record_path());
             text.replace(text.find("\narguments "), 12, "\narguments 1");
             write_file(t.record_path(), text);
         },
         false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        for (int i = 0; i < 3; ++i) fs::remove(dir / part_name(i));
        // Changes to the source stay from row to row, so each row needs this fresh run to record
        // the source as it now is.
        cut_short(Cut::stopped);
        test.change(*this);
        ConversionOutcome next;
        const auto arguments = arguments_of_next_run(&next);
        EXPECT_EQ(seeks_before_input(arguments, "900"), test.goes_on) << joined(arguments);
        EXPECT_EQ(has_run(arguments, {"-segment_start_number", "1"}), test.goes_on);
        EXPECT_EQ(next.kept_parts, test.goes_on ? 1u : 0u);
    }
}

// The record names the user's files: it is the user's alone, in a folder of
// theirs alone, and one that cannot be had costs only the going on.
TEST(PartsRecord, AStateFolderThatCannotBeUsedLeavesTheConversionAsItWasWithoutOne) {
    TempDirectory dir;
    write_file(dir / "clip.mov", "source");
    const auto source = (dir / "clip.mov").string();
    OutputGuard guard;
    {
        ASSERT_EQ(convert_video(STAND_IN_ENGINE_PATH, source, guard).result, Result::no_parts);
        const auto folder = state_folder();
        ASSERT_FALSE(folder.failure);
        struct stat facts {};
        ASSERT_EQ(stat(folder.path.c_str(), &facts), 0);
        EXPECT_EQ(facts.st_mode & 0777, 0700u);
        for (const auto& entry : fs::directory_iterator(folder.path)) {
            ASSERT_EQ(stat(entry.path().c_str(), &facts), 0);
            EXPECT_EQ(facts.st_mode & 0777, 0600u) << entry.path();
        }
    }
    TempDirectory open_state;
    fs::create_directory(open_state / "quenfold");
    // Execute permission for others is enough to make the folder not private, even if the umask
    // left it at 0700 and it becomes 0701.
    fs::permissions(open_state / "quenfold", fs::perms::others_exec, fs::perm_options::add);
    // A regular file in place of the state home: no folder can be made beneath it, not even by
    // root, whom mere permissions would not hold back.
    write_file(dir / "a file", "");
    const struct {
        fs::path state;
        RecordFailure::Step step;
    } cases[] = {
        {open_state.path(), RecordFailure::Step::folder_not_private},
        {dir / "a file", RecordFailure::Step::no_folder},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.state);
        ScopedEnvironment state("XDG_STATE_HOME", test.state.string());
        const auto arguments = dir / "arguments";
        ScopedEnvironment recorded("STAND_IN_ARGS", arguments.string());
        const auto outcome = convert_video(STAND_IN_ENGINE_PATH, source, guard);
        EXPECT_TRUE(outcome.engine_started());
        // An ASSERT, since the next line dereferences it.
        ASSERT_TRUE(outcome.unrecorded);
        EXPECT_EQ(outcome.unrecorded->step, test.step);
        // Without a record the engine is not asked for a segment list either, while the conversion
        // itself still runs.
        EXPECT_FALSE(has_run(recorded_arguments(arguments), {"-segment_list"}));
    }
}

}  // namespace
