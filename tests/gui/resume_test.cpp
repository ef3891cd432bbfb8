// A conversion cut short, by the power going (the program and its FFmpeg
// killed at once) or by Stop, goes on from its first missing part when the file
// is dropped again on a new program, and a finished one is not done again:
// the real program, the real FFmpeg and drops through the drop area.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <numeric>
#include <sstream>

#include "engine/ffmpeg/engine_location.h"
#include "engine/parts/mp4_check.h"
#include "engine/parts/output_key.h"
#include "engine/process/child_process.h"
#include "engine/record/parts_record.h"
#include "engine/record/parts_recorder.h"
#include "gui/app_session.h"
#include "helpers/test_support.h"
#include "helpers/test_video.h"

namespace {

using namespace test_support;

std::string part_name(int number) {
    return "talk_part00" + std::to_string(number) + ".mp4";
}

// The real FFmpeg, which logs each start as its process id and arguments,
// one line each, and keeps that id (exec).
struct LoggedFfmpeg {
    TempDirectory bin, work;
    fs::path log = work / "engine.log";
    fs::path source = work / "talk.mkv";
    LoggedFfmpeg() {
        const auto script = bin / "ffmpeg";
        write_file(script, "#!/bin/sh\necho \"$$ $*\" >> \"$TEST_LOG\"\nexec " + describe_command({locate_ffmpeg()}) +
                               " \"$@\"\n");
        fs::permissions(script, fs::perms::owner_all);
        make_numbered_video(source, 2000);
    }
    AppOptions program() const { return {{{"PATH", bin.path().string()}, {"TEST_LOG", log.string()}}}; }
    // The conversions it ran, leaving out its looks at the source before each.
    std::vector<std::string> runs() const {
        std::vector<std::string> conversions;
        for (const auto& line : fs::exists(log) ? lines_of(log) : std::vector<std::string>{})
            if (line.find(" -f segment ") != std::string::npos) conversions.push_back(line);
        return conversions;
    }

    // Waits until FFmpeg writes part 001, part 000 recorded as closed.
    bool during_part_001() const {
        const auto record = record_files(output_key(output_names(source.string())))->record;
        return wait_until([&] {
            if (!fs::exists(work / part_name(1)) || !fs::exists(record)) return false;
            const auto read = parse_record(read_file(record));
            return read && !read->parts.empty();
        });
    }
    // Parts 000 to 002 whole, and together every frame of the source once, in order.
    void expect_seamless() const {
        std::vector<int> frames;
        for (int i = 0; i < 3; ++i) {
            const auto part = work / part_name(i);
            EXPECT_EQ(mp4_defect(part.string()), "") << part;
            const auto numbers = frame_numbers(part);
            frames.insert(frames.end(), numbers.begin(), numbers.end());
        }
        std::vector<int> expected(400);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(frames, expected);
    }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::string resumed = "Finished: talk.mkv\nPart 000 was already there; 001 to 002 are new.";

TEST(Resume, AfterAPowerCutDuringPart001ANewProgramGoesOnFromItAndDoesNotConvertItTwice) {
    LoggedFfmpeg engine;
    const auto drop = AppSession::tcl_list({engine.source.string()});
    {
        AppSession cut(engine.program());
        cut.drop(drop);
        ASSERT_TRUE(engine.during_part_001());
        const pid_t ffmpeg = std::stoi(engine.runs().at(0));
        kill(ffmpeg, SIGKILL);
        kill(cut.pid(), SIGKILL);
        EXPECT_EQ(cut.wait_for_exit(), -1);
    }
    const auto kept = part_file(engine.work / part_name(0));

    AppSession again(engine.program());
    again.drop(drop);
    const auto box = again.next_box();
    EXPECT_EQ(box.title, "Success");
    EXPECT_EQ(box.text, resumed);
    again.close_box();
    const auto runs = engine.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(contains(runs[1], " -y -ss 900 -i ")) << runs[1];
    EXPECT_TRUE(contains(runs[1], " -segment_start_number 1 ")) << runs[1];
    EXPECT_EQ(part_file(engine.work / part_name(0)), kept) << "part 000 was written again";
    engine.expect_seamless();

    again.drop(drop);
    const auto done = again.next_box();
    EXPECT_EQ(done.title, "Success");
    EXPECT_EQ(
        done.text,
        "Already converted: talk.mkv\nIts 3 parts are in the folder, unchanged. Delete them to convert it again.");
    again.close_box();
    EXPECT_EQ(engine.runs().size(), 2u) << "FFmpeg was started for a converted file";
}

TEST(Resume, AfterStopTheBoxSaysWhereADropGoesOnAndItsFigureStartsThere) {
    LoggedFfmpeg engine;
    const auto drop = AppSession::tcl_list({engine.source.string()});
    AppSession app(engine.program());
    app.drop(drop);
    ASSERT_TRUE(engine.during_part_001());
    app.send("after 0 {.progress.stop invoke}");
    EXPECT_EQ(app.next_box().title, "Stop");
    app.close_box("yes");
    const auto stopped = app.next_box();
    EXPECT_EQ(stopped.text,
              "Stopped: talk.mkv\nKept the whole parts: talk_part000.mp4, talk_part001.mp4.\n"
              "Drop it again to go on from part 001.");
    app.close_box();
    ASSERT_TRUE(wait_until([&] { return app.status_text() == "Done! Ready for more."; }));
    const auto kept = part_file(engine.work / part_name(0));

    app.drop(drop);
    // 900 of the source's 2,000 s are kept: the figure starts at 45 %.
    double first_figure = 0;
    ASSERT_TRUE(wait_until([&] {
        const auto text = app.send(
            "if {[winfo exists .progress.bar] && [.progress.bar cget -mode] eq {determinate}} "
            "{.progress.bar cget -value}");
        if (!text.empty() && std::stod(text) > 0) first_figure = std::stod(text);
        return first_figure > 0 || app.box_open();
    }));
    EXPECT_GE(first_figure, 45);
    EXPECT_EQ(app.next_box().text, resumed);
    app.close_box();
    EXPECT_EQ(part_file(engine.work / part_name(0)), kept) << "part 000 was written again";
    engine.expect_seamless();
}

}  // namespace
