#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "engine/ffmpeg/engine_location.h"
#include "gui/app_session.h"
#include "gui/stand_in_engine_app.h"
#include "helpers/test_support.h"
#include "helpers/test_video.h"

namespace {

using namespace test_support;

// Compared with the status bar for equality, so these two texts must match the program's letter
// for letter.
const std::string processing = "Processing... This may take a while. Do not close.";
const std::string done = "Done! Ready for more.";

// Both times are only compared with those of other runs, to tell whether runs overlap or follow
// each other.
struct EngineRun {
    long long start, end;
    std::string pattern;
};

EngineRun parse_run(const std::string& line) {
    std::istringstream in(line);
    EngineRun run{};
    in >> run.start >> run.end;
    // Takes the rest of the line rather than a word, because a pattern may contain blanks: "100
    // 250 /w/b with space_part%03d.mp4" keeps its whole path. Only the blanks before the path are
    // skipped.
    std::getline(in >> std::ws, run.pattern);
    return run;
}

TEST(Drop, ABatchIsConvertedInDropOrderOneFileAtATimeWithEveryBoxShownInTurn) {
    StandInEngineApp fake(150);
    const auto a = fake.source("a.mp4"), b = fake.source("b with space.mkv"), c = fake.source("c.mov");
    fake.app.drop(AppSession::tcl_list({a, b, c}));
    EXPECT_TRUE(wait_until([&] { return fake.app.status_text() == processing; }));
    EXPECT_EQ(fake.app.status_color(), "blue");
    ASSERT_TRUE(fake.runs_finished(3));

    // All three were posted before any was closed; each still comes in its turn.
    const auto boxes = fake.app.take_boxes(3);
    const char* names[] = {"a.mp4", "b with space.mkv", "c.mov"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(boxes[i].title, "Success");
        EXPECT_EQ(boxes[i].text, std::string("Finished: ") + names[i]);
        EXPECT_EQ(boxes[i].icon, "information");
    }
    EXPECT_FALSE(fake.app.box_open());
    EXPECT_TRUE(wait_until([&] { return fake.app.status_text() == done; }));
    EXPECT_EQ(fake.app.status_color(), "green");

    const auto lines = fake.run_lines();
    ASSERT_EQ(lines.size(), 3u);
    const EngineRun runs[] = {parse_run(lines[0]), parse_run(lines[1]), parse_run(lines[2])};
    EXPECT_EQ(runs[0].pattern, (fake.work / "a_part%03d.mp4").string());
    EXPECT_EQ(runs[1].pattern, (fake.work / "b with space_part%03d.mp4").string());
    EXPECT_EQ(runs[2].pattern, (fake.work / "c_part%03d.mp4").string());
    // Equal times are allowed, as one run may start in the same tick of the clock in which the
    // last one ended.
    EXPECT_LE(runs[0].end, runs[1].start);
    EXPECT_LE(runs[1].end, runs[2].start);
}

TEST(Drop, ElementsAreUnwrappedAndNormalisedBeforeTheyReachTheEngine) {
    StandInEngineApp fake(0);
    // The folder has to exist for "sub/.." to lead anywhere when the path is looked up as it
    // stands.
    fs::create_directory(fake.work / "sub");
    const auto braced = fake.source("{braced}.mp4");
    const auto spaced = fake.source(" spaced .mp4");
    // As tkdnd quotes them: braces around an element with spaces, and an element
    // that is itself still wrapped in braces after the split.
    const auto data = AppSession::tcl_list({"{" + braced + "}", (fake.work / "sub/..//{braced}.mp4").string()}) +
                      " {{" + spaced + "}}";
    fake.app.drop(data);
    // Three boxes for two files: the first two elements name the same file once unwrapped and
    // normalised, and a repeated file is converted again, not merged.
    const auto boxes = fake.app.take_boxes(3);
    EXPECT_EQ(boxes[0].text, "Finished: {braced}.mp4");
    EXPECT_EQ(boxes[1].text, "Finished: {braced}.mp4");
    EXPECT_EQ(boxes[2].text, "Finished:  spaced .mp4");
    ASSERT_TRUE(fake.runs_finished(3));
    const auto lines = fake.run_lines();
    EXPECT_EQ(parse_run(lines[0]).pattern, (fake.work / "{braced}_part%03d.mp4").string());
    EXPECT_EQ(parse_run(lines[1]).pattern, (fake.work / "{braced}_part%03d.mp4").string());
    // The blanks at both ends of the name belong to it and must survive the unwrapping.
    EXPECT_EQ(parse_run(lines[2]).pattern, (fake.work / " spaced _part%03d.mp4").string());
}

TEST(Drop, EmptyBlankAndMalformedDrops) {
    AppSession app;
    app.record_background_errors();

    // No elements: the batch still starts and ends, with no box.
    app.drop("");
    EXPECT_TRUE(wait_until([&] { return app.status_text() == done; }));
    EXPECT_FALSE(app.box_open());

    // An empty element is the working directory, which FFmpeg cannot read.
    app.drop("{}");
    const auto empty = app.next_box();
    EXPECT_EQ(empty.title, "Error");
    EXPECT_EQ(empty.icon, "error");
    // Only the start of the text and the sentence before the status are fixed, since the number is
    // FFmpeg's own choice.
    EXPECT_EQ(empty.text.rfind("Failed: ", 0), 0u) << empty.text;
    EXPECT_NE(empty.text.find("\nIt returned exit status "), std::string::npos) << empty.text;
    app.close_box();

    // A blank element names a file of blanks, here one that does not exist.
    app.drop("{   }");
    const auto blank = app.next_box();
    EXPECT_EQ(blank.title, "Error");
    // After the colon come one separating blank and the three blanks of the name itself.
    EXPECT_EQ(blank.text, "Failed: Dropped file was not found:    ");
    app.close_box();

    // Not a list: the drop fails at the split and nothing else happens.
    app.send(".status_bar configure -text untouched");
    app.drop("{/v/unclosed.mp4");
    EXPECT_TRUE(wait_until([&] { return !app.background_errors().empty(); }));
    EXPECT_EQ(app.background_errors(), std::vector<std::string>{"unmatched open brace in list"});
    // That nothing happens cannot be polled for, so a fixed pause gives a wrong box or status the
    // time to appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(app.box_open());
    // The marker set before the drop tells an untouched status from one that a batch set to the
    // same "done" text as before.
    EXPECT_EQ(app.status_text(), "untouched");
}

TEST(Drop, WithoutAnEngineADropIsRefusedWithABox) {
    if (geteuid() != 0) GTEST_SKIP() << "hiding the system's FFmpeg needs a private mount namespace (root)";
    TempDirectory work;
    write_file(work / "clip.mp4", "source");
    AppOptions options;
    options.hide_system_ffmpeg = true;
    options.environment = {{"PATH", "/nonexistent-bin"}};
    AppSession app(options);
    const auto status = app.status_text();

    app.drop(AppSession::tcl_list({(work / "clip.mp4").string()}));
    const auto box = app.next_box();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, "Video engine (FFmpeg) not found.");
    EXPECT_EQ(box.icon, "error");
    app.close_box();
    EXPECT_EQ(app.status_text(), status);
    EXPECT_EQ(fs::directory_iterator(work.path())->path().filename(), "clip.mp4");
    // With a count of one, the entry read above is the only one: the source is still there and
    // nothing was written beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1);
}

TEST(Drop, ASecondDropStartsItsOwnWorkerAtOnceAndDoneWaitsForBothBatches) {
    StandInEngineApp fake(1500);
    const auto a1 = fake.source("a1.mp4"), a2 = fake.source("a2.mp4"), b = fake.source("b.mp4");
    fake.app.drop(AppSession::tcl_list({a1, a2}));
    fake.app.drop(AppSession::tcl_list({b}));

    ASSERT_TRUE(fake.runs_finished(2));
    const auto first = fake.run_lines();
    const EngineRun x = parse_run(first[0]), y = parse_run(first[1]);
    // Two runs overlap when each starts before the other ends. 0 to 1500 and 20 to 1520 pass; 0 to
    // 1500 and 1500 to 3000 do not, which is what a second batch waiting its turn would give.
    EXPECT_TRUE(x.start < y.end && y.start < x.end) << "the second batch waited for the first";

    // The one-file batch has ended; the other still converts a2, so it is not done yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // Guards the status check below: if a2 had already ended, "done" would be right and the test
    // would prove nothing.
    ASSERT_EQ(fake.run_lines().size(), 2u) << "a2 finished too early to tell";
    EXPECT_EQ(fake.app.status_text(), processing);

    ASSERT_TRUE(fake.runs_finished(3));
    EXPECT_TRUE(wait_until([&] { return fake.app.status_text() == done; }));
    // The boxes are taken only now, so "done" has to appear without any of them being closed
    // first.
    EXPECT_EQ(fake.app.take_boxes(3).size(), 3u);
}

TEST(Drop, TheWindowKeepsServingItsEventLoopWhileConversionsRun) {
    StandInEngineApp fake(1500);
    // tick schedules itself again every 10 ms, so the counter grows only while the event loop is
    // being served.
    fake.app.send("set ::ticks 0; proc tick {} { incr ::ticks; after 10 tick }; tick");
    fake.app.drop(AppSession::tcl_list({fake.source("a.mp4"), fake.source("b.mp4")}));
    fake.app.drop(AppSession::tcl_list({fake.source("c.mp4")}));
    ASSERT_TRUE(wait_until([&] { return fake.app.status_text() == processing; }));
    const int before = std::stoi(fake.app.send("set ::ticks"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // In 500 ms about 50 ticks are possible; asking for more than 5 leaves room for a busy machine
    // but still fails if the loop is blocked.
    EXPECT_GT(std::stoi(fake.app.send("set ::ticks")), before + 5);
    EXPECT_EQ(fake.run_lines().size(), 0u) << "the conversions ended before the window was checked";
}

TEST(Drop, ClosingTheWindowDuringABatchEndsTheProgramAtOnce) {
    StandInEngineApp fake(3000);
    fake.app.drop(AppSession::tcl_list({fake.source("a.mp4"), fake.source("b.mp4")}));
    ASSERT_TRUE(wait_until([&] { return fake.app.status_text() == processing; }));
    // Queued, so that send gets its answer before the window and the application behind it are
    // gone.
    fake.app.send("after 0 {destroy .}");
    EXPECT_EQ(fake.app.wait_for_exit(), 0);
    // Read after the exit: no logged run means that the program ended before its first conversion
    // did.
    EXPECT_EQ(fake.run_lines().size(), 0u) << "the program waited for its engine";
}

TEST(Drop, RealConversionOfADroppedFileWithAnAwkwardName) {
    TempDirectory work;
    // The folder has accented letters, a blank and a percent sign, which FFmpeg would read as the
    // place of a number if it stood in the output pattern.
    const auto dir = work / "d\xC3\xA9j\xC3\xA0 vu 50%";
    fs::create_directory(dir);
    const auto source = dir / "my {clip} \xF0\x9F\x8E\xAC.mkv";
    make_test_video(source, 2);
    // The whole contents are kept, to show at the end that the conversion left the source as it
    // was.
    const auto before = read_file(source);
    AppSession app;
    app.drop(AppSession::tcl_list({source.string()}));
    const auto box = app.next_box();
    EXPECT_EQ(box.title, "Success");
    EXPECT_EQ(box.text, "Finished: my {clip} \xF0\x9F\x8E\xAC.mkv");
    app.close_box();
    EXPECT_TRUE(fs::exists(dir / "my {clip} \xF0\x9F\x8E\xAC_part000.mp4"));
    EXPECT_EQ(read_file(source), before);
}

}  // namespace
