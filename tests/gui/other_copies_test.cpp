// Two running copies of the program, on one display and with one runtime folder
// (this test process's, see helpers/private_runtime_folder.cpp), as a user gets
// them by opening a second window or by starting the program again after
// closing or killing it while FFmpeg went on: one FFmpeg at a time writes a set
// of parts, and the copy that waits for another's says so.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "engine/ffmpeg/engine_location.h"
#include "engine/parts/mp4_check.h"
#include "engine/process/child_process.h"
#include "gui/app_session.h"
#include "gui/stand_in_engine_app.h"
#include "helpers/test_support.h"
#include "helpers/test_video.h"

namespace {

using namespace test_support;

// In the window's first size, beside the status text and the narrowed bar.
const std::string waiting_text = "Waiting for another to end";

// The figure beside the bar, and whether the bar moves without one.
struct Figure {
    std::string mode, text;
    bool text_mapped = false;
};
Figure figure_of(AppSession& app) {
    if (app.send("winfo exists .progress.bar") != "1") return {};
    return {app.send(".progress.bar cget -mode"), app.send(".progress.figure cget -text"),
            app.send("winfo ismapped .progress.figure") == "1"};
}

bool shows_waiting(AppSession& app) {
    return wait_until([&] {
        const auto figure = figure_of(app);
        return figure.mode == "indeterminate" && figure.text == waiting_text && figure.text_mapped;
    });
}

// The real FFmpeg behind a door the test opens: with TEST_GATE set, the engine
// logs "gated" and waits for that file before FFmpeg starts. It logs FFmpeg's
// start and its end with the exit status. The shell holds the descriptors it
// was started with for as long as FFmpeg runs, as FFmpeg itself does.
struct GatedFfmpeg {
    TempDirectory bin, work;
    fs::path gate = work / "gate", log = work / "engine.log";
    GatedFfmpeg() {
        const auto script = bin / "ffmpeg";
        write_file(script,
                   "#!/bin/sh\nPATH=/usr/bin:/bin\n"
                   // The look at the source before each conversion is neither logged nor held.
                   "[ \"$1\" != -hide_banner ] || exec " +
                       describe_command({locate_ffmpeg()}) +
                       " \"$@\"\n"
                       "if [ -n \"$TEST_GATE\" ]; then\n"
                       "  echo gated >> \"$TEST_LOG\"\n"
                       "  while [ ! -e \"$TEST_GATE\" ] && [ -d \"${TEST_GATE%/*}\" ]; do sleep 0.05; done\n"
                       "fi\n"
                       "echo start >> \"$TEST_LOG\"\n" +
                       describe_command({locate_ffmpeg()}) +
                       " \"$@\"\n"
                       "status=$?\n"
                       "echo end $status >> \"$TEST_LOG\"\n"
                       "exit $status\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    // No engine outlives its test, even a failed one: each gated engine is let
    // through and waited for before its folders go.
    ~GatedFfmpeg() {
        try {
            write_file(gate, "");
            wait_until([&] {
                const auto lines = lines_of(log);
                const auto count = [&](const std::string& word) {
                    return std::count_if(lines.begin(), lines.end(),
                                         [&](const auto& line) { return line.starts_with(word); });
                };
                return count("end") >= count("start") && count("start") >= count("gated");
            });
        } catch (const std::exception&) {
        }
    }
    GatedFfmpeg(const GatedFfmpeg&) = delete;
    GatedFfmpeg& operator=(const GatedFfmpeg&) = delete;

    AppOptions program(bool gated) const {
        AppOptions options{{{"PATH", bin.path().string()}, {"TEST_LOG", log.string()}}};
        if (gated) options.environment.emplace_back("TEST_GATE", gate.string());
        return options;
    }
    bool gated() const {
        return wait_until([&] { return !lines_of(log).empty(); });
    }
};

void expect_whole_parts(const fs::path& folder, const std::string& stem) {
    const auto part = folder / (stem + "_part000.mp4");
    EXPECT_EQ(mp4_defect(part.string()), "") << part;
}

// The second copy decides only after its wait, so it finds the file converted
// by the first rather than taking a part still being written for one cut short.
TEST(OtherCopies, TheSecondCopyWaitsForTheFirstCopysFfmpegAndThenFindsTheFileConverted) {
    GatedFfmpeg engine;
    const auto source = engine.work / "clip.mkv";
    make_test_video(source, 2);
    AppSession first(engine.program(true)), second(engine.program(false));

    first.drop(AppSession::tcl_list({source.string()}));
    ASSERT_TRUE(engine.gated());
    second.drop(AppSession::tcl_list({source.string()}));
    EXPECT_TRUE(shows_waiting(second)) << "the second copy did not say it waits";
    EXPECT_NE(figure_of(first).text, waiting_text);
    write_file(engine.gate, "");

    const auto first_box = first.next_box();
    EXPECT_EQ(first_box.title, "Success") << first_box.text;
    expect_whole_parts(engine.work.path(), "clip");
    const auto second_box = second.next_box();
    EXPECT_EQ(second_box.title, "Success") << second_box.text;
    EXPECT_EQ(second_box.text,
              "Already converted: clip.mkv\nIts 1 part is in the folder, unchanged. Delete it to convert it again.");
    expect_whole_parts(engine.work.path(), "clip");
    EXPECT_EQ(lines_of(engine.log), (std::vector<std::string>{"gated", "start", "end 0"}));
}

TEST(OtherCopies, AfterTheFirstCopyIsKilledItsFfmpegGoesOnAndANewCopyWaitsForIt) {
    GatedFfmpeg engine;
    const auto source = engine.work / "clip.mkv";
    make_test_video(source, 2);
    {
        AppSession killed(engine.program(true));
        killed.drop(AppSession::tcl_list({source.string()}));
        ASSERT_TRUE(engine.gated());
        kill(killed.pid(), SIGKILL);
        EXPECT_EQ(killed.wait_for_exit(), -1);
    }
    AppSession again(engine.program(false));
    again.drop(AppSession::tcl_list({source.string()}));
    EXPECT_TRUE(shows_waiting(again));
    EXPECT_EQ(lines_of(engine.log), std::vector<std::string>{"gated"});
    write_file(engine.gate, "");

    const auto box = again.next_box();
    EXPECT_EQ(box.title, "Success") << box.text;
    EXPECT_EQ(box.text, "Finished: clip.mkv");
    expect_whole_parts(engine.work.path(), "clip");
    // The orphan finished its own parts too, before the new copy's FFmpeg began.
    EXPECT_EQ(lines_of(engine.log), (std::vector<std::string>{"gated", "start", "end 0", "start", "end 0"}));
}

TEST(OtherCopies, TwoStemsInOneFolderAreConvertedAtOnceByTwoCopies) {
    StandInEngineDirectory engine;
    TempDirectory work;
    const auto gate = work / "gate", started = work / "started";
    const auto a = work / "a.mov", b = work / "b.mov";
    write_file(a, "source");
    write_file(b, "source");
    AppSession first({{{"PATH", engine.path()},
                       {"STAND_IN_ARGS", started.string()},
                       {"STAND_IN_WAIT_FOR", gate.string()},
                       {"STAND_IN_TOUCH", "1"}}});
    AppSession second({{{"PATH", engine.path()}, {"STAND_IN_TOUCH", "1"}}});

    first.drop(AppSession::tcl_list({a.string()}));
    ASSERT_TRUE(wait_until([&] { return fs::exists(started); }));
    second.drop(AppSession::tcl_list({b.string()}));
    const auto second_box = second.next_box();
    EXPECT_EQ(second_box.title, "Success") << second_box.text;
    EXPECT_FALSE(fs::exists(work / "a_part000.mp4")) << "the first conversion ended before the second began";
    write_file(gate, "");
    const auto first_box = first.next_box();
    EXPECT_EQ(first_box.title, "Success") << first_box.text;
}

// Where no lock can be had, FFmpeg runs all the same and standard error says why.
TEST(OtherCopies, WithoutALockFolderTheFileIsConvertedAndStandardErrorSaysWhy) {
    StandInEngineDirectory engine;
    TempDirectory work;
    const auto read_only = work / "runtime";
    fs::create_directory(read_only);
    write_file(read_only / "quenfold", "not a folder");
    const auto source = work / "clip.mov";
    write_file(source, "source");
    AppOptions options{{{"PATH", engine.path()}, {"STAND_IN_TOUCH", "1"}, {"XDG_RUNTIME_DIR", read_only.string()}}};
    options.error_file = (work / "stderr").string();
    AppSession app(options);
    app.drop(AppSession::tcl_list({source.string()}));
    EXPECT_EQ(app.next_box().title, "Success");
    EXPECT_NE(read_file(work / "stderr")
                  .find("Quenfold: clip.mov was converted without a guard against another running Quenfold "
                        "writing the same parts, as the lock folder " +
                        (read_only / "quenfold").string() + " cannot be made or used: Not a directory."),
              std::string::npos)
        << read_file(work / "stderr");
}

}  // namespace
