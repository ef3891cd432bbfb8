#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <utility>

#include "gui/app_session.h"
#include "gui/one_processor.h"
#include "gui/stand_in_engine_app.h"
#include "helpers/test_support.h"
#include "helpers/test_video.h"

namespace {

using namespace test_support;

const std::string processing = "Processing... This may take a while. Do not close.";
const std::string done = "Done! Ready for more.";

// What the progress row shows at one moment.
struct ProgressView {
    bool exists = false;
    std::string mode;
    int value = 0;
    std::string text;
    bool bar_mapped = false, text_mapped = false;
    int bar_width = 0;
    std::string name;
};

ProgressView read_progress(AppSession& app) {
    const auto words = app.send(
        "if {![winfo exists .progress.bar]} { return {} }; "
        "list [.progress.bar cget -mode] [expr {int([.progress.bar cget -value])}] "
        "[winfo ismapped .progress.bar] [winfo ismapped .progress.figure] "
        "[.progress.figure cget -text] [winfo width .progress.bar] [.progress.name cget -text]");
    ProgressView view;
    if (words.empty()) return view;
    const auto word = [&](int i) { return app.send("lindex " + tcl_words({words}) + " " + std::to_string(i)); };
    view.exists = true;
    view.mode = word(0);
    view.value = std::stoi(word(1));
    view.bar_mapped = word(2) == "1";
    view.text_mapped = word(3) == "1";
    view.text = word(4);
    view.bar_width = std::stoi(word(5));
    view.name = word(6);
    return view;
}

// Everything the window's own two widgets show, which the row must leave alone,
// but for the status bar's text and colour (and so its requested width), which
// change with its state; with where they are when with_geometry.
std::string labels_and_layout(AppSession& app, bool with_geometry = true) {
    return app.send(
        "set out {}; foreach w {.drop_area .status_bar} { "
        "foreach option [$w configure] { set name [lindex $option 0]; "
        "if {[llength $option] == 5 && !($w eq {.status_bar} && $name in {-text -foreground})} { "
        "lappend out $name [$w cget $name] } }; "
        "lappend out [pack info $w] [winfo reqheight $w]; if {" +
        std::string(with_geometry ? "1" : "0") +
        "} { lappend out [winfo geometry $w] } }; "
        "lappend out [winfo reqwidth .drop_area] [wm geometry .]; if {" +
        std::string(with_geometry ? "1" : "0") + "} { lappend out [pack slaves .] }; set out");
}

// The row lies between the drop area's margin and the status bar, the full
// width of the window, its parts left to right inside it.
void expect_row_between(AppSession& app) {
    const auto y = [&](const std::string& w) { return std::stoi(app.send("winfo y " + w)); };
    const auto height = [&](const std::string& w) { return std::stoi(app.send("winfo height " + w)); };
    EXPECT_EQ(app.send("pack slaves ."), ".drop_area .status_bar .progress");
    EXPECT_GE(y(".progress"), y(".drop_area") + height(".drop_area") + 20);
    EXPECT_EQ(y(".progress") + height(".progress"), y(".status_bar"));
    EXPECT_EQ(app.send("winfo width .progress"), app.send("winfo width ."));
    int right = 0;
    for (const auto* part : {".progress.name", ".progress.bar", ".progress.figure", ".progress.stop"}) {
        if (app.send(std::string("winfo ismapped ") + part) != "1") continue;
        const int x = std::stoi(app.send(std::string("winfo x ") + part));
        EXPECT_GE(x, right) << part;
        right = x + std::stoi(app.send(std::string("winfo width ") + part));
    }
    EXPECT_LE(right, std::stoi(app.send("winfo width .progress")));
}

const std::string title_at_rest = "Quenfold (720p + 15min)";

std::string title(AppSession& app) {
    return app.send("wm title .");
}

// Nothing of the progress display is left: no widget, no binding, no timer,
// and the title is the program's own.
void expect_nothing_at_rest(AppSession& app) {
    EXPECT_EQ(app.send("winfo exists .progress"), "0");
    EXPECT_EQ(app.send("winfo children .status_bar"), "");
    EXPECT_EQ(app.send("pack slaves ."), ".drop_area .status_bar");
    EXPECT_EQ(app.send("after info"), "");
    EXPECT_EQ(title(app), title_at_rest);
}

// Sources that FFmpeg reads out of order: the figure is the time it has
// converted, not how far it has read, and rises with it to the end.
struct SourceCase {
    const char* what;
    const char* name;
    std::vector<std::string> muxer;
};
const SourceCase sources[] = {
    {"Matroska", "talk.mkv", {"-f", "matroska"}},
    {"an MP4 with its index at its end", "talk.mp4", {"-f", "mp4"}},
    // One fragment holds all the video, then all the audio: the demuxer
    // moves between the two as it reads.
    {"an MP4 whose tracks are not interleaved", "talk.mp4", {"-movflags", "empty_moov+frag_custom", "-f", "mp4"}},
};

void PrintTo(const SourceCase& source, std::ostream* out) {
    *out << source.what;
}

class RealConversionProgress : public ::testing::TestWithParam<SourceCase> {};

TEST_P(RealConversionProgress, ARealConversionShowsTheBarRisingAndLeavesNothingBehind) {
    TempDirectory work;
    const auto source = work / GetParam().name;
    // A source of a few megabytes that converts in seconds.
    make_test_video(source, 50, "testsrc=s=320x240:r=6", {"-c:v", "mpeg4", "-q:v", "1"}, GetParam().muxer);
    std::optional<AppSession> started;
    {
        const OneProcessor pinned;
        started.emplace();
    }
    AppSession& app = *started;
    ASSERT_TRUE(wait_until([&] { return app.status_text() == "System Ready"; }));
    // The window in the size it opens in.
    ASSERT_EQ(app.send("list [winfo width .] [winfo height .]"), "600 400");
    expect_nothing_at_rest(app);
    const auto at_rest = labels_and_layout(app);
    const auto looks_at_rest = labels_and_layout(app, false);

    app.drop(AppSession::tcl_list({source.string()}));
    std::vector<ProgressView> seen, all;
    std::string while_shown, status_while_shown;
    while (!app.box_open()) {
        const auto view = read_progress(app);
        if (view.exists) all.push_back(view);
        if (view.exists && view.mode == "determinate") {
            seen.push_back(view);
            if (while_shown.empty()) {
                while_shown = labels_and_layout(app, false);
                status_while_shown = app.status_text() + " " + app.status_color();
                expect_row_between(app);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto box = app.next_box();
    EXPECT_EQ(box.text, std::string("Finished: ") + GetParam().name);
    app.close_box();

    ASSERT_FALSE(seen.empty());
    EXPECT_LT(seen.front().value, 20);
    EXPECT_GT(seen.back().value, 80);
    // Rising in steps: no leap over a large share at once.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i].value - seen[i - 1].value, 30) << i;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(seen[i].value, 100);
        if (i > 0) {
            EXPECT_GE(seen[i].value, seen[i - 1].value);
        }
        EXPECT_EQ(seen[i].name, GetParam().name);
        EXPECT_EQ(seen[i].text.substr(0, std::to_string(seen[i].value).size() + 1),
                  std::to_string(seen[i].value) + "%");
    }
    // From the first moment to the last, the bar is there and has the room a user sees it by.
    // (A sample may come before the row's first drawing.)
    const auto shown = std::find_if(all.begin(), all.end(), [](const auto& view) { return view.bar_mapped; });
    ASSERT_NE(shown, all.end());
    EXPECT_LT(shown - all.begin(), 2);
    int narrowest = 600;
    for (auto view = shown; view != all.end(); ++view) {
        SCOPED_TRACE(view - all.begin());
        EXPECT_TRUE(view->bar_mapped);
        EXPECT_GE(view->bar_width, 250);
        narrowest = std::min(narrowest, view->bar_width);
    }
    std::printf("the bar through the conversion: %td samples, none narrower than %d px\n", all.end() - shown,
                narrowest);
    EXPECT_EQ(while_shown, looks_at_rest);
    EXPECT_EQ(status_while_shown, processing + " blue");

    ASSERT_TRUE(wait_until([&] { return app.status_text() == done; }));
    expect_nothing_at_rest(app);
    EXPECT_EQ(labels_and_layout(app), at_rest);
    EXPECT_EQ(app.status_color(), "green");
}

// A recording still being written, as the real FFmpeg meets it: it takes the
// length of an MPEG-TS from what the file holds when it starts, and would
// otherwise show a figure that runs ahead to 99% and stays there.
TEST(Progress, ARealMpegTsThatGrowsWhileItConvertsShowsNoFigureOnceItHasGrown) {
    TempDirectory work;
    const auto whole = work / "whole.ts", source = work / "recording.ts";
    make_test_video(whole, 24, "testsrc=s=160x120:r=20", {"-c:v", "mpeg2video", "-q:v", "2"}, {"-f", "mpegts"});
    const auto bytes = read_file(whole);
    // Cut on a packet's edge, as a recorder writes it.
    const auto first_half = bytes.size() / 2 / 188 * 188;
    write_file(source, bytes.substr(0, first_half));
    std::optional<AppSession> started;
    {
        const OneProcessor pinned;
        started.emplace();
    }
    AppSession& app = *started;
    ASSERT_TRUE(wait_until([&] { return app.status_text() == "System Ready"; }));
    app.drop(AppSession::tcl_list({source.string()}));
    ASSERT_TRUE(wait_until([&] { return read_progress(app).mode == "determinate" || app.box_open(); }));
    ASSERT_FALSE(app.box_open()) << "converted before a figure was shown";
    {
        std::ofstream writer(source, std::ios::binary | std::ios::app);
        writer << bytes.substr(first_half);
    }

    std::vector<std::pair<ProgressView, std::string>> after;
    while (!app.box_open()) {
        const auto view = read_progress(app);
        if (view.exists) after.emplace_back(view, title(app));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(app.next_box().text,
              "Finished: recording.ts\nThe file changed while it was converted: the parts may not match it.");
    app.close_box();
    // FFmpeg read on into what was written meanwhile: a figure measured against
    // the first half would have been wrong.
    EXPECT_GT(video_seconds(work / "recording_part000.mp4"), 18);
    const auto grown =
        std::find_if(after.begin(), after.end(), [](const auto& seen) { return seen.first.mode == "indeterminate"; });
    ASSERT_NE(grown, after.end()) << "the growth was never noticed";
    EXPECT_EQ(grown->second, "recording.ts \u2013 " + title_at_rest);
    for (auto seen = grown; seen != after.end(); ++seen) {
        EXPECT_EQ(seen->first.mode, "indeterminate");
        EXPECT_EQ(seen->first.text, "");
        // The program's own title once FFmpeg has ended, before the box is up.
        EXPECT_TRUE(seen->second == grown->second || seen->second == title_at_rest) << seen->second;
    }
    ASSERT_TRUE(wait_until([&] { return app.status_text() == done; }));
    expect_nothing_at_rest(app);
}

// FFmpeg's header for a source of the given length ("00:01:40.00", or "N/A"),
// then its statistics line at each given time.
std::string ffmpeg_report(const std::string& duration, const std::vector<std::string>& times) {
    std::string report = "Input #0, matroska,webm, from 'source.mkv':\n  Duration: " + duration +
                         ", start: 0.000000, bitrate: 62 kb/s\n  Stream #0:0: Video: h264\nOutput #0, segment:\n";
    for (const auto& time : times) report += "frame=  250 fps= 48 size=N/A time=" + time + " speed=9.58x    \r";
    return report;
}

// The stand-in engine writes its source's bytes to its standard error, as
// FFmpeg's report, and holds on.
StandInEngineApp reporting_engine(int hold_ms) {
    return StandInEngineApp(hold_ms, {{"STAND_IN_STDERR_FROM_INPUT", "1"}});
}

INSTANTIATE_TEST_SUITE_P(Sources, RealConversionProgress, ::testing::ValuesIn(sources),
                         [](const auto& test) { return std::to_string(test.index); });

TEST(Progress, TwoBatchesAtOnceShowOneFigureWeightedByTheirLengths) {
    auto fake = reporting_engine(4000);
    const auto a = fake.source("a.mkv", ffmpeg_report("00:01:40.00", {"00:00:50.00"}));
    const auto b = fake.source("b.mkv", ffmpeg_report("00:05:00.00", {"00:00:30.00"}));
    fake.app.drop(AppSession::tcl_list({a}));
    EXPECT_TRUE(wait_until([&] { return read_progress(fake.app).text == "50%"; }));
    EXPECT_EQ(title(fake.app), "50% \u00b7 a.mkv \u2013 " + title_at_rest);
    fake.app.drop(AppSession::tcl_list({b}));
    EXPECT_TRUE(wait_until([&] { return read_progress(fake.app).text == "20%"; }));
    // Each batch has its one file converting: two begun of two.
    EXPECT_EQ(title(fake.app), "20% \u00b7 2 of 2 files \u2013 " + title_at_rest);
    const auto both = read_progress(fake.app);
    EXPECT_EQ(both.mode, "determinate");
    EXPECT_EQ(both.value, 20);
    EXPECT_EQ(fake.app.send("winfo children .progress"),
              ".progress.name .progress.bar .progress.figure .progress.stop");
    EXPECT_EQ(both.name, "2 of 2 files");

    for (const auto& box : fake.app.take_boxes(2)) EXPECT_EQ(box.title, "Success") << box.text;
    ASSERT_TRUE(wait_until([&] { return fake.app.status_text() == done; }));
    expect_nothing_at_rest(fake.app);
}

TEST(Progress, ASourceOfNoKnownLengthGivesAMovingBarWithoutAFigure) {
    auto fake = reporting_engine(3000);
    fake.app.drop(AppSession::tcl_list({fake.source("a.ts", ffmpeg_report("N/A", {"00:00:10.00"}))}));
    ASSERT_TRUE(wait_until([&] { return read_progress(fake.app).exists; }));
    // Several samples later, still nothing is claimed, but the bar moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    const auto first = read_progress(fake.app);
    // The bar is redrawn once a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const auto later = read_progress(fake.app);
    for (const auto& view : {first, later}) {
        EXPECT_EQ(view.mode, "indeterminate");
        EXPECT_EQ(view.text, "");
        EXPECT_TRUE(view.bar_mapped);
    }
    EXPECT_NE(first.value, later.value);
    EXPECT_EQ(fake.app.take_boxes(1).at(0).title, "Success");
}

TEST(Progress, TheTitleTellsTheFigureAndWhichFileOfItsBatchConverts) {
    auto fake = reporting_engine(3000);
    const auto a = fake.source("a.mkv", ffmpeg_report("00:01:40.00", {"00:00:50.00"}));
    const auto b = fake.source("b \u00e9t\u00e9.mkv", ffmpeg_report("00:01:40.00", {"00:00:20.00"}));
    ASSERT_TRUE(wait_until([&] { return fake.app.status_text() == "System Ready"; }));
    EXPECT_EQ(title(fake.app), title_at_rest);
    fake.app.drop(AppSession::tcl_list({a, b}));
    for (const auto* wanted :
         {"50% \u00b7 a.mkv (1 of 2) \u2013 ", "20% \u00b7 b \u00e9t\u00e9.mkv (2 of 2) \u2013 "}) {
        std::string seen;
        EXPECT_TRUE(wait_until([&] { return (seen = title(fake.app)) == wanted + title_at_rest; })) << seen;
    }
    for (const auto& box : fake.app.take_boxes(2)) EXPECT_EQ(box.title, "Success") << box.text;
    ASSERT_TRUE(wait_until([&] { return fake.app.status_text() == done; }));
    expect_nothing_at_rest(fake.app);
}

// A download or a recording dropped before it ended: FFmpeg measured its length
// from the size it saw first, which would hold the figure near 99%.
TEST(Progress, ASourceThatGrowsWhileItConvertsShowsNoFigureOnceItHasGrown) {
    auto fake = reporting_engine(6000);
    const auto report = ffmpeg_report("00:01:40.00", {"00:00:50.00"});
    const auto source = fake.source("recording.ts", report);
    fake.app.drop(AppSession::tcl_list({source}));
    ASSERT_TRUE(wait_until([&] { return read_progress(fake.app).text == "50%"; }));
    EXPECT_EQ(title(fake.app), "50% \u00b7 recording.ts \u2013 " + title_at_rest);

    write_file(source, report + std::string(4096, '\0'));
    EXPECT_TRUE(wait_until([&] { return read_progress(fake.app).mode == "indeterminate"; }));
    const auto grown = read_progress(fake.app);
    EXPECT_EQ(grown.text, "");
    EXPECT_TRUE(grown.bar_mapped);
    EXPECT_EQ(title(fake.app), "recording.ts \u2013 " + title_at_rest);
    EXPECT_EQ(fake.app.take_boxes(1).at(0).title, "Success");
    ASSERT_TRUE(wait_until([&] { return fake.app.status_text() == done; }));
    expect_nothing_at_rest(fake.app);
}

// The name is shortened in the middle first, then the figure goes; the bar
// keeps a third of the row all along, and the Stop button stays at its end.
TEST(Progress, InANarrowWindowTheNameIsShortenedFirstThenTheFigureGoesAndTheBarKeepsAThird) {
    auto fake = reporting_engine(6000);
    const std::string name = "a-holiday-by-the-sea-in-the-summer-of-2026.mkv";
    const auto a = fake.source(name, ffmpeg_report("00:01:40.00", {"00:00:50.00"}));
    const auto b = fake.source("b.mkv", ffmpeg_report("00:01:40.00", {"00:00:50.00"}));
    fake.app.drop(AppSession::tcl_list({a, b}));
    ASSERT_TRUE(wait_until([&] { return read_progress(fake.app).text == "50%"; }));
    const auto status_at_600 = labels_and_layout(fake.app, false);
    bool shortened = false, figure_gone = false;
    std::optional<ProgressView> at_600;
    for (const int width : {1000, 800, 600, 500, 400, 300, 250, 600}) {
        SCOPED_TRACE(width);
        fake.app.send("wm geometry . " + std::to_string(width) + "x400; update");
        ASSERT_TRUE(wait_until([&] { return fake.app.send("winfo width .progress") == std::to_string(width); }));
        fake.app.send("update");
        const auto view = read_progress(fake.app);
        EXPECT_GE(view.bar_width, width / 3);
        EXPECT_EQ(fake.app.send("winfo ismapped .progress.stop"), "1");
        expect_row_between(fake.app);
        if (width == 600 && at_600) {
            // Widened again, it shows what it showed.
            EXPECT_EQ(view.name, at_600->name);
            EXPECT_EQ(view.bar_width, at_600->bar_width);
            EXPECT_TRUE(view.text_mapped);
            continue;
        }
        if (width == 600) at_600 = view;
        if (view.name == name + " (1 of 2)") {
            EXPECT_FALSE(shortened) << "the whole name again in a narrower window";
            EXPECT_TRUE(view.text_mapped);
        } else if (view.text_mapped) {
            // Its start and its end, and its place whole.
            EXPECT_EQ(view.name.substr(0, 2), "a-");
            EXPECT_NE(view.name.find("\u2026"), std::string::npos) << view.name;
            EXPECT_EQ(view.name.substr(view.name.size() - 9), " (1 of 2)") << view.name;
            EXPECT_FALSE(figure_gone) << "the figure back in a narrower window";
            shortened = true;
        } else {
            EXPECT_TRUE(shortened) << "the figure went before the name was shortened";
            figure_gone = true;
        }
        if (width == 1000 || width == 800) {
            EXPECT_EQ(view.name, name + " (1 of 2)");
        }
        if (width == 600) {
            EXPECT_TRUE(view.text_mapped);
            EXPECT_GE(view.bar_width, 250);
            EXPECT_EQ(labels_and_layout(fake.app, false), status_at_600);
        }
    }
    EXPECT_TRUE(shortened);
    EXPECT_TRUE(figure_gone);
    for (const auto& box : fake.app.take_boxes(2)) EXPECT_EQ(box.title, "Success") << box.text;
}

}  // namespace
