#include <gtest/gtest.h>
#include <unistd.h>

#include <future>
#include <utility>

#include "engine/ffmpeg/engine_location.h"
#include "gui/app_session.h"
#include "gui/stand_in_engine_app.h"
#include "helpers/process_capture_posix.h"
#include "helpers/test_support.h"
#include "helpers/test_video.h"

namespace {

using namespace test_support;

// The tests' own drag source. It belongs to the tests: without it, or without
// its GTK and xdotool, a test fails rather than skips.
fs::path drag_tool_path() {
    return fs::path(TEST_SOURCE_DIR) / "tools/xdnd_drag.py";
}

// The window's title ends in the program's name, also while the start of it
// tells what converts.
const std::string main_window = R"(Quenfold \(720p \+ 15min\)$)";

// Drags files onto the window whose title matches title_regex; the tool's words
// come first (such as --vanish).
Captured drag(const std::string& title_regex, const std::vector<std::string>& files,
              const std::vector<std::string>& options = {}) {
    const auto tool = drag_tool_path();
    if (!fs::exists(tool)) throw std::runtime_error("no drag tool at " + tool.string());
    std::vector<std::string> command = {tool.string()};
    command.insert(command.end(), options.begin(), options.end());
    command.push_back(title_regex);
    command.insert(command.end(), files.begin(), files.end());
    return run_captured(command, true);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::string accepted_as_copy = "finished: accepted XdndActionCopy";

// A drag of file held over the main window's centre until released, as a user
// who waits before letting go, so that a test can change what lies beneath.
struct HeldDrag {
    fs::path control;
    std::future<Captured> answer;
    HeldDrag(fs::path control_file, const std::string& file)
        : control(std::move(control_file)), answer(std::async(std::launch::async, [this, file] {
              return drag("^Quenfold", {file}, {"--hold", control.string()});
          })) {}
    // Whether the pointer has come to rest over the window, the button held.
    bool holding() {
        return wait_until([&] { return fs::exists(control); });
    }
    Captured release() {
        fs::remove(control);
        return answer.get();
    }
    // A test that stops early lets go too, rather than wait for the tool's time-out.
    ~HeldDrag() { fs::remove(control); }
};

// The drop of second.mp4 answered as copied, and converted after the first file.
void expect_second_taken(StandInEngineApp& fake, const Captured& answer) {
    EXPECT_EQ(answer.status, 0) << answer.output;
    EXPECT_TRUE(contains(answer.output, accepted_as_copy)) << answer.output;
    ASSERT_TRUE(fake.runs_finished(2));
    EXPECT_TRUE(contains(fake.run_lines().at(1), "second_part%03d.mp4")) << fake.run_lines().at(1);
}

// A real XDND drag from another X client, the way a file manager drops files.
TEST(RealDrop, FilesWithAwkwardNamesDraggedFromAnotherClientAreConverted) {
    const auto drag_tool = drag_tool_path();
    ASSERT_TRUE(fs::exists(drag_tool)) << "no drag tool at " << drag_tool;

    TempDirectory work;
    const std::vector<std::string> names = {
        "caf\xC3\xA9 \xE2\x98\x83.mkv",
        "with space.mkv",
        "{braced}.mkv",
        "a{b.mkv",
        "100% real.mkv",
        "\xF0\x9F\x8E\xAC \xE5\x8B\x95\xE7\x94\xBB.mkv",
        "it's \"quoted\".mkv",
        "back\\slash.mkv",
    };
    std::vector<std::string> command = {drag_tool.string(), main_window};
    for (const auto& name : names) {
        make_test_video(work / name, 1);
        command.push_back((work / name).string());
    }

    AppSession app;
    const auto drag = run_captured(command, true);
    ASSERT_EQ(drag.status, 0) << drag.output;

    const auto boxes = app.take_boxes(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(boxes[i].title, "Success");
        EXPECT_EQ(boxes[i].text, "Finished: " + names[i]);
        const auto stem = names[i].substr(0, names[i].size() - 4);
        EXPECT_TRUE(fs::exists(work / (stem + "_part000.mp4")));
    }
    EXPECT_TRUE(wait_until([&] { return app.status_text() == "Done! Ready for more."; }));
}

// A blank at either end is part of a POSIX name: dropping "twin.mkv " must
// convert that file, not its neighbour "twin.mkv".
TEST(RealDrop, WhiteSpaceAtTheEndsOfADroppedNameIsPartOfIt) {
    const auto drag_tool = drag_tool_path();
    ASSERT_TRUE(fs::exists(drag_tool)) << "no drag tool at " << drag_tool;

    TempDirectory work;
    make_test_video(work / "twin.mkv", 1);
    make_test_video(work / "twin.mkv ", 3);
    make_test_video(work / " twin.mkv", 2);
    AppSession app;
    const auto drag = run_captured({drag_tool.string(), main_window, (work / "twin.mkv ").string()}, true);
    ASSERT_EQ(drag.status, 0) << drag.output;
    const auto trailing = app.next_box();
    EXPECT_EQ(trailing.text, "Finished: twin.mkv ");
    // Its extension is ".mkv ", so its parts are the neighbour's: told apart by length.
    EXPECT_NEAR(video_seconds(work / "twin_part000.mp4"), 3, 0.5);
    app.close_box();

    const auto second = run_captured({drag_tool.string(), main_window, (work / " twin.mkv").string()}, true);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(app.next_box().text, "Finished:  twin.mkv");
    EXPECT_NEAR(video_seconds(work / " twin_part000.mp4"), 2, 0.5);
}

// The sender keeps its files only when told they were copied; a refused drop
// must say so, or the sender takes the files as handled.
TEST(RealDrop, TheDragSourceIsToldTheDropWasCopiedOrRefused) {
    const struct {
        const char* name;
        bool with_engine;
        int status;
        std::string answer;
        std::string box;
    } cases[] = {
        {"with an engine", true, 0, accepted_as_copy, "Finished: clip.mp4"},
        {"without one", false, 2, "finished: refused", "Video engine (FFmpeg) not found."},
    };
    for (const auto& with : cases) {
        SCOPED_TRACE(with.name);
        // The last case, so the others have run.
        if (!with.with_engine && geteuid() != 0)
            GTEST_SKIP() << "hiding the engine needs a private mount namespace (root)";
        StandInEngineDirectory engine;
        TempDirectory work;
        write_file(work / "clip.mp4", "source");
        AppOptions options;
        options.environment = {{"PATH", with.with_engine ? engine.path() : "/nonexistent-bin"},
                               {"STAND_IN_TOUCH", "1"}};
        options.hide_system_ffmpeg = !with.with_engine;
        AppSession app(options);
        const auto dragged = drag(main_window, {(work / "clip.mp4").string()});
        EXPECT_EQ(dragged.status, with.status) << dragged.output;
        EXPECT_TRUE(contains(dragged.output, with.answer)) << dragged.output;
        EXPECT_EQ(app.next_box().text, with.box);
    }
}

// A file manager that closes or crashes mid-drag leaves the program answering a
// window that is gone; the program must go on as if the drag had been left.
TEST(RealDrop, ADragSourceThatVanishesMidDragLeavesTheBatchRunning) {
    StandInEngineApp fake(2500);
    const auto first = fake.source("first.mp4"), second = fake.source("second.mp4");
    const auto started = drag(main_window, {first});
    ASSERT_EQ(started.status, 0) << started.output;
    ASSERT_EQ(fake.app.status_text(), "Processing... This may take a while. Do not close.");

    const auto vanished = drag(main_window, {second}, {"--vanish"});
    ASSERT_EQ(vanished.status, 0) << vanished.output;
    EXPECT_TRUE(contains(vanished.output, "status: accepted")) << vanished.output;
    EXPECT_EQ(fake.app.send("expr {1 + 1}"), "2");
    EXPECT_TRUE(fake.run_lines().empty()) << "the first conversion was over before the source vanished";
    EXPECT_EQ(fake.app.next_box().text, "Finished: first.mp4");
    fake.app.close_box();

    const auto again = drag(main_window, {second});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(fake.app.next_box().text, "Finished: second.mp4");
}

// Boxes open over the middle of the window, where files are dropped.
TEST(RealDrop, FilesDroppedOntoAnOpenBoxAreConvertedAndTheBoxStays) {
    StandInEngineApp fake(100);
    const auto first = fake.source("first.mp4"), second = fake.source("second.mp4");
    // A program slow to handle the box's map event, as on a loaded machine: the
    // pointer finds the box on the screen before the program has seen it there.
    fake.app.send("bind Dialog <Map> \"after 1000\n[bind Dialog <Map>]\"");
    fake.app.drop(AppSession::tcl_list({first}));
    EXPECT_EQ(fake.app.next_box().text, "Finished: first.mp4");

    const auto onto_box = drag("^Success$", {second});
    EXPECT_EQ(onto_box.status, 0) << onto_box.output;
    EXPECT_TRUE(contains(onto_box.output, accepted_as_copy)) << onto_box.output;
    ASSERT_TRUE(fake.runs_finished(2));
    EXPECT_TRUE(contains(fake.run_lines().at(1), "second_part%03d.mp4")) << fake.run_lines().at(1);
    EXPECT_TRUE(fake.app.box_open());
    EXPECT_EQ(fake.app.next_box().text, "Finished: first.mp4");
    fake.app.close_box();
    EXPECT_EQ(fake.app.next_box().text, "Finished: second.mp4");
}

// A box that appears under a drag already in progress must take the drop: a
// drag source that finds a window under the pointer that is not yet a drop
// target gives the drop up, and keeps to that while the pointer stays on it.
TEST(RealDrop, ABoxThatAppearsUnderAHeldDragTakesTheDrop) {
    StandInEngineApp fake(100);
    const auto first = fake.source("first.mp4"), second = fake.source("second.mp4");
    HeldDrag held(fake.work / "holding", second);
    ASSERT_TRUE(held.holding()) << held.answer.get().output;

    // A program slow to handle the box's map event, as on a loaded machine: the
    // pointer finds the box on the screen before the program has seen it there.
    fake.app.send("bind Dialog <Map> \"after 1000\n[bind Dialog <Map>]\"");
    fake.app.drop(AppSession::tcl_list({first}));
    EXPECT_EQ(fake.app.next_box().text, "Finished: first.mp4");
    ASSERT_TRUE(wait_until([&] { return fake.app.send("winfo viewable .__tk__messagebox") == "1"; }));
    ASSERT_NO_FATAL_FAILURE(expect_second_taken(fake, held.release()));
    fake.app.close_box();
    EXPECT_EQ(fake.app.next_box().text, "Finished: second.mp4");
}

// A box closed while a drag is over it: the drag source, told that box takes
// the drop, finds the window beneath once the pointer moves, and that window
// must take the drop although the widget tkdnd last answered for is gone.
TEST(RealDrop, ADropAfterTheBoxUnderTheDragWasClosedIsTaken) {
    StandInEngineApp fake(100);
    const auto first = fake.source("first.mp4"), second = fake.source("second.mp4");
    fake.app.drop(AppSession::tcl_list({first}));
    EXPECT_EQ(fake.app.next_box().text, "Finished: first.mp4");
    HeldDrag held(fake.work / "holding", second);
    ASSERT_TRUE(held.holding()) << held.answer.get().output;
    ASSERT_TRUE(wait_until([&] {
        return fake.app.send("string match .__tk__messagebox* $::tkdnd::xdnd::_drop_target") == "1";
    })) << "the drag never reached the box";
    fake.app.close_box();
    ASSERT_TRUE(wait_until([&] { return fake.app.send("winfo exists .__tk__messagebox") == "0"; }));
    ASSERT_NO_FATAL_FAILURE(expect_second_taken(fake, held.release()));
    EXPECT_EQ(fake.app.next_box().text, "Finished: second.mp4");
}

// A user goes on dragging files onto the window while a batch's boxes keep
// coming up over it: each conversion ends, and its box comes up, while the
// next drag is on its way, and the user closes the box between drags. Every
// drop is answered and converted, round after round.
TEST(RealDrop, NoDropIsLostWhileBoxesComeAndGo) {
    constexpr size_t rounds = 3, drops = 20;
    StandInEngineApp fake(1500);
    const auto source = fake.source("clip.mp4");
    std::vector<MessageBoxView> boxes;
    const auto close_box = [&] {
        boxes.push_back(fake.app.next_box());
        fake.app.close_box();
    };
    for (size_t round = 1; round <= rounds; ++round) {
        for (size_t drop = 1; drop <= drops; ++drop) {
            const auto answer = drag("^Quenfold", {source});
            EXPECT_TRUE(answer.status == 0 && contains(answer.output, accepted_as_copy))
                << "round " << round << ", drag " << drop << ": " << answer.output;
            if (fake.app.box_open()) close_box();
        }
        ASSERT_TRUE(fake.runs_finished(round * drops));
        while (boxes.size() < round * drops) close_box();
    }
    EXPECT_EQ(fake.run_lines().size(), rounds * drops);
    for (const auto& box : boxes) EXPECT_EQ(box.text, "Finished: clip.mp4");
}

}  // namespace
