// The Stop button: the question it asks, and what a stop leaves, with the real
// FFmpeg and with the stand-in engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "engine/parts/mp4_check.h"
#include "gui/app_session.h"
#include "gui/one_processor.h"
#include "gui/stand_in_engine_app.h"
#include "helpers/test_support.h"
#include "helpers/test_video.h"

namespace {

using namespace test_support;

const std::string question =
    "Stop converting? The part being written is closed, whole parts are kept, and files not yet started are left as "
    "they are.";
const std::string done = "Done! Ready for more.";

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The processes whose parent is pid, as the kernel lists them.
std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> children;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The name in parentheses may hold anything; the parent's id follows the state.
        const auto after_name = line.rfind(')');
        if (after_name == std::string::npos) continue;
        std::istringstream fields(line.substr(after_name + 1));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent == pid) children.push_back(std::stoi(name));
    }
    return children;
}

bool stop_shown(AppSession& app) {
    return app.send("winfo exists .progress.stop") == "1" && app.send("winfo ismapped .progress.stop") == "1";
}

// Presses Stop as a user does, and answers the question it asks.
void press_stop(AppSession& app, const std::string& answer) {
    // From the event loop: the question's own loop would hold up this send.
    app.send("after 0 {.progress.stop invoke}");
    const auto box = app.next_box();
    EXPECT_EQ(box.title, "Stop");
    EXPECT_EQ(box.text, question);
    EXPECT_EQ(box.icon, "question");
    app.close_box(answer);
}

// A batch of three stopped during the first: FFmpeg closes that file's part
// and ends, the other two are never started, one box tells it all, and the
// window takes the next drop as ever. "No" changes nothing before that.
TEST(Stop, ABatchStoppedDuringItsFirstFileKeepsTheWholePartAndStartsNoOther) {
    TempDirectory work;
    const auto a = work / "a.mkv", b = work / "b.mkv", c = work / "c.mkv";
    // A minute at 25 frames a second, scaled up to 720 lines on one
    // processor: half a minute's work for FFmpeg.
    make_test_video(a, 60, "testsrc=s=320x240:r=25");
    fs::copy_file(a, b);
    fs::copy_file(a, c);
    std::optional<AppSession> started;
    {
        const OneProcessor pinned;
        started.emplace();
    }
    AppSession& app = *started;
    ASSERT_TRUE(wait_until([&] { return app.status_text() == "System Ready"; }));
    EXPECT_EQ(app.send("winfo exists .progress.stop"), "0");

    app.drop(AppSession::tcl_list({a.string(), b.string(), c.string()}));
    const auto figure = [&] {
        const auto text = app.send("if {[winfo exists .progress.bar]} {.progress.bar cget -value}");
        return text.empty() ? -1.0 : std::stod(text);
    };
    ASSERT_TRUE(wait_until([&] { return figure() > 0 && stop_shown(app); }));
    ASSERT_EQ(children_of(app.pid()).size(), 1u);
    const pid_t engine = children_of(app.pid()).front();

    press_stop(app, "no");
    const double at_no = figure();
    ASSERT_TRUE(wait_until([&] { return figure() > at_no; })) << "the conversion did not go on after No";
    EXPECT_EQ(children_of(app.pid()), std::vector<pid_t>{engine});
    EXPECT_FALSE(app.box_open());

    press_stop(app, "yes");
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return children_of(app.pid()).empty(); }));
    std::printf("FFmpeg ended %.2f s after Yes\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());

    const auto box = app.next_box();
    EXPECT_EQ(box.title, "Stopped");
    EXPECT_EQ(box.icon, "information");
    // Not killed: it ended when asked, within the ten seconds it is given.
    EXPECT_EQ(box.text, "Stopped: a.mkv\nKept the whole part: a_part000.mp4.\nNot converted: b.mkv, c.mkv.");
    app.close_box();
    ASSERT_TRUE(wait_until([&] { return app.status_text() == done; }));
    EXPECT_FALSE(app.box_open()) << "more than one box for the stopped batch";
    EXPECT_EQ(app.send("winfo exists .progress"), "0");
    EXPECT_EQ(files_in(work.path()), (std::vector<std::string>{"a.mkv", "a_part000.mp4", "b.mkv", "c.mkv"}));
    const auto part = work / "a_part000.mp4";
    EXPECT_EQ(mp4_defect(part.string()), "");
    const double seconds = video_seconds(part);
    EXPECT_GT(seconds, 0);
    EXPECT_LT(seconds, 59) << "FFmpeg converted it all before it was stopped";

    const auto next = work / "next.mkv";
    make_test_video(next, 2);
    app.drop(AppSession::tcl_list({next.string()}));
    EXPECT_EQ(app.next_box().text, "Finished: next.mkv");
    app.close_box();
}

// An engine that does not end when asked is killed once it has had its ten
// seconds, and the part it was writing is removed. A file of another batch
// that waits for the same parts meanwhile is not started: its box comes at
// once, before the killed engine's.
TEST(Stop, AnEngineThatIgnoresTheStopIsEndedAndAFileWaitingForItsPartsIsNotStarted) {
    StandInEngineApp fake(60000, {{"STAND_IN_IGNORE_STOP", "1"}, {"STAND_IN_WRITING", "1"}});
    const auto first = fake.source("clip.mov");
    const auto second = fake.source("clip.mp4");
    const auto part = fake.work / "clip_part000.mp4";
    fake.app.drop(AppSession::tcl_list({first}));
    ASSERT_TRUE(wait_until([&] { return fs::exists(part) && stop_shown(fake.app); }));
    fake.app.drop(AppSession::tcl_list({second}));
    // Time for the second batch to reach its wait; were it not there yet, it
    // would not be started either.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    press_stop(fake.app, "yes");

    const auto boxes = fake.app.take_boxes(2);
    EXPECT_EQ(boxes.at(0).text, "Not converted: clip.mp4.");
    EXPECT_EQ(boxes.at(1).text,
              "Stopped: clip.mov\nFFmpeg did not end when asked to, so it was ended.\nRemoved the unfinished part: "
              "clip_part000.mp4.");
    for (const auto& box : boxes) EXPECT_EQ(box.title, "Stopped");
    EXPECT_FALSE(fs::exists(part));
    ASSERT_TRUE(wait_until([&] { return fake.app.status_text() == done; }));
    EXPECT_TRUE(children_of(fake.app.pid()).empty());
    EXPECT_EQ(fake.run_lines(), std::vector<std::string>{}) << "an engine ran to its end";
}

// Escape asks the same question while anything converts and nothing at rest;
// Tab reaches the Stop button, whose Space presses it.
TEST(Stop, EscapeAsksTheStopQuestionAndTabReachesTheButton) {
    StandInEngineApp fake(60000);
    ASSERT_TRUE(wait_until([&] { return fake.app.status_text() == "System Ready"; }));
    fake.app.send("focus -force .; update");
    fake.app.send("event generate . <Escape>; update");
    EXPECT_FALSE(fake.app.box_open()) << "a question at rest";

    fake.app.drop(AppSession::tcl_list({fake.source("clip.mov")}));
    ASSERT_TRUE(wait_until([&] { return stop_shown(fake.app); }));
    fake.app.send("after 0 {event generate [focus] <Escape>}");
    auto box = fake.app.next_box();
    EXPECT_EQ(box.title, "Stop");
    EXPECT_EQ(box.text, question);
    fake.app.close_box("no");
    ASSERT_TRUE(wait_until([&] { return !fake.app.box_open(); }));

    fake.app.send("focus -force .; update");
    std::vector<std::string> focused;
    for (int i = 0; i < 4 && (focused.empty() || focused.back() != ".progress.stop"); ++i)
        focused.push_back(fake.app.send("event generate [focus] <Tab>; update; focus"));
    ASSERT_FALSE(focused.empty());
    EXPECT_EQ(focused.back(), ".progress.stop") << testing::PrintToString(focused);
    EXPECT_GE(std::stoi(fake.app.send(".progress.stop cget -highlightthickness")), 1) << "the focus is not shown";
    fake.app.send("after 0 {event generate .progress.stop <space>}");
    box = fake.app.next_box();
    EXPECT_EQ(box.title, "Stop");
    fake.app.close_box("yes");
    EXPECT_EQ(fake.app.next_box().title, "Stopped");
    fake.app.close_box();
    ASSERT_TRUE(wait_until([&] { return fake.app.status_text() == done; }));
}

}  // namespace
