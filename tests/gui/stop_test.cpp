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
#include <utility>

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

// What FFmpeg itself told on its standard error, which the program passes on to
// its own: the source's length ("Duration: 00:01:00.13") and the latest time
// converted ("time=00:00:12.48"); 0 for what it has not told yet. A line still
// being written reads lower than it will, never higher.
struct FfmpegTold {
    double length = 0;
    double converted = 0;
};

double told_seconds(const std::string& text, std::size_t at) {
    int hours = 0, minutes = 0;
    double seconds = 0;
    if (std::sscanf(text.c_str() + at, "%d:%d:%lf", &hours, &minutes, &seconds) != 3) return 0;
    return hours * 3600.0 + minutes * 60.0 + seconds;
}

FfmpegTold ffmpeg_told(const fs::path& errors) {
    const auto text = read_file(errors);
    FfmpegTold told;
    const std::string length = "Duration: ", converted = "time=";
    if (const auto at = text.find(length); at != std::string::npos)
        told.length = told_seconds(text, at + length.size());
    for (auto at = text.find(converted); at != std::string::npos; at = text.find(converted, at + 1))
        told.converted = std::max(told.converted, told_seconds(text, at + converted.size()));
    return told;
}

// Waits until FFmpeg has told a time of at least percent of the length it told,
// for as long as it goes on telling more: on a starved machine it converts
// slowly, but it does not fall silent. False once it has told nothing new for
// a minute.
bool ffmpeg_reaches(const fs::path& errors, double percent) {
    double told = -1;
    for (;;) {
        bool reached = false;
        const bool news = wait_until([&] {
            const auto now = ffmpeg_told(errors);
            reached = now.length > 0 && now.converted >= now.length * percent / 100;
            return reached || now.converted > told;
        });
        if (reached) return true;
        if (!news) return false;
        told = ffmpeg_told(errors).converted;
    }
}

// The program's standard error, FFmpeg's included, shown once the test has
// failed: it goes to a file for the test to read.
class ShownOnFailure {
public:
    explicit ShownOnFailure(fs::path file) : errors(std::move(file)) {}
    ShownOnFailure(const ShownOnFailure&) = delete;
    ShownOnFailure& operator=(const ShownOnFailure&) = delete;
    ~ShownOnFailure() {
        if (::testing::Test::HasFailure()) std::fprintf(stderr, "%s\n", read_file(errors).c_str());
    }

private:
    fs::path errors;
};

std::string told_text(const fs::path& errors) {
    const auto told = ffmpeg_told(errors);
    return "FFmpeg last told " + std::to_string(told.converted) + " s of " + std::to_string(told.length) + " s";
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
// window takes the next drop as ever. "No" changes nothing before that: FFmpeg
// goes on, and the figure with it. How fast FFmpeg goes is the machine's
// business, so the waits follow what FFmpeg tells, not the clock.
TEST(Stop, ABatchStoppedDuringItsFirstFileKeepsTheWholePartAndStartsNoOther) {
    TempDirectory work, logs;
    const auto a = work / "a.mkv", b = work / "b.mkv", c = work / "c.mkv";
    const auto errors = logs / "errors.txt";
    const ShownOnFailure shown{errors};
    // A minute at 25 frames a second, scaled up to 720 lines on one
    // processor: half a minute's work for FFmpeg.
    make_test_video(a, 60, "testsrc=s=320x240:r=25");
    fs::copy_file(a, b);
    fs::copy_file(a, c);
    AppOptions options;
    options.error_file = errors.string();
    std::optional<AppSession> started;
    {
        const OneProcessor pinned;
        started.emplace(options);
    }
    AppSession& app = *started;
    ASSERT_TRUE(wait_until([&] { return app.status_text() == "System Ready"; }));
    EXPECT_EQ(app.send("winfo exists .progress.stop"), "0");

    app.drop(AppSession::tcl_list({a.string(), b.string(), c.string()}));
    // The bar moves before FFmpeg has told the source's length too, with no
    // figure: its value then is only where the animation stands.
    const auto figure = [&] {
        const auto text = app.send(
            "if {[winfo exists .progress.bar] && [.progress.bar cget -mode] eq {determinate}} "
            "{.progress.bar cget -value}");
        return text.empty() ? -1.0 : std::stod(text);
    };
    ASSERT_TRUE(ffmpeg_reaches(errors, 2)) << told_text(errors);
    ASSERT_TRUE(wait_until([&] { return figure() > 0 && stop_shown(app); }));
    ASSERT_EQ(children_of(app.pid()).size(), 1u);
    const pid_t engine = children_of(app.pid()).front();

    press_stop(app, "no");
    const double at_no = figure();
    // Two percent on, so that no rounding holds the figure where it was.
    ASSERT_TRUE(ffmpeg_reaches(errors, at_no + 2)) << "FFmpeg did not go on after No: " << told_text(errors);
    ASSERT_TRUE(wait_until([&] { return figure() > at_no; })) << "the figure did not go on after No";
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
