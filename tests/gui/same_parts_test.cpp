// Two drops whose sources would write the same parts: the second conversion
// must wait for the first, wherever the file system makes two spellings one
// file. A card's exFAT, which ignores letter case, is mounted through FUSE in
// the program's private mount namespace (this kind of machine's kernel has no
// exFAT driver of its own).

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/process/child_process.h"
#include "gui/app_session.h"
#include "gui/stand_in_engine_app.h"
#include "helpers/process_capture_posix.h"
#include "helpers/test_support.h"

namespace {

using namespace test_support;

struct EngineRun {
    long long start = 0, end = 0;
};

// The stand-in engine's log: start and end time of each run.
std::vector<EngineRun> runs_in(const fs::path& log) {
    std::vector<EngineRun> runs;
    for (const auto& line : lines_of(log)) {
        EngineRun run;
        std::istringstream(line) >> run.start >> run.end;
        runs.push_back(run);
    }
    return runs;
}

// work/card is an empty exFAT image mounted in the program's namespace, with
// card/videos on it; work/link is a symbolic link to card/videos, and in the
// namespace work/bind is a second mount of it.
struct CardSession {
    StandInEngineDirectory engine;
    TempDirectory work;
    fs::path card = work / "card", videos = card / "videos", link = work / "link", bind = work / "bind";
    fs::path log = work / "runs.log";
    std::optional<AppSession> app;

    // more: further variables for the program's engine.
    explicit CardSession(const std::vector<std::string>& sources,
                         const std::vector<std::pair<std::string, std::string>>& more = {}) {
        const auto image = work / "card.img";
        fs::resize_file((write_file(image, ""), image), 16 << 20);
        capture_output({"mkfs.exfat", "-L", "CARD", image.string()});
        fs::create_directory(card);
        fs::create_directory(bind);
        fs::create_directory_symlink(videos, link);
        std::string setup = "mount -t exfat-fuse -o loop " + quoted(image) + " " + quoted(card) + "\nmkdir " +
                            quoted(videos) + "\nmount --bind " + quoted(videos) + " " + quoted(bind) + "\n";
        for (const auto& source : sources) setup += "echo source > " + quoted(videos / source) + "\n";
        AppOptions options{{{"PATH", engine.path()},
                            {"STAND_IN_LOG", log.string()},
                            {"STAND_IN_SLEEP_MS", "1000"},
                            {"STAND_IN_TOUCH", "1"}}};
        options.environment.insert(options.environment.end(), more.begin(), more.end());
        options.mount_setup = setup;
        app.emplace(options);
    }
    // The FUSE server ends once nothing has its file system mounted.
    ~CardSession() {
        if (!app) return;
        try {
            auto command = in_namespace();
            command.insert(command.end(), {"umount", "--lazy", bind.string(), card.string()});
            run_captured(command);
        } catch (const std::exception&) {
        }
    }
    CardSession(const CardSession&) = delete;
    CardSession& operator=(const CardSession&) = delete;

    // A second copy of the program in the first one's mount namespace, which sees
    // the card mounted there, with an engine that is not held back. Its part is
    // written a second after its start, as the first copy's engine writes it: the
    // card's times are too coarse to tell a part rewritten at once from one left.
    AppSession second_copy() const {
        AppOptions options{{{"PATH", engine.path()},
                            {"STAND_IN_LOG", log.string()},
                            {"STAND_IN_SLEEP_MS", "1000"},
                            {"STAND_IN_TOUCH", "1"}}};
        options.command = in_namespace();
        options.command.emplace_back(QUENFOLD_PATH);
        return AppSession(options);
    }

    // The start of a command run in the program's mount namespace. Entering it
    // would set the root to the namespace's own, outside a chroot the tests run
    // in, so the program's root and working folder are taken along.
    std::vector<std::string> in_namespace() const {
        return {"nsenter", "--target", std::to_string(app->pid()), "--mount", "--root", "--wd"};
    }

    // path as the program sees it, inside its mount namespace.
    fs::path inside(const fs::path& path) const {
        return fs::path("/proc") / std::to_string(app->pid()) / "root" / path.relative_path();
    }

private:
    // A word of a shell script.
    static std::string quoted(const fs::path& path) { return describe_command({path.string()}); }
};

TEST(SameParts, TwoSpellingsOfOnePartOnACardAreConvertedOneAfterTheOther) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a card image in a private mount namespace needs root";
    if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse: this system cannot mount a FUSE file system";
    if (!fs::exists("/dev/loop-control")) GTEST_SKIP() << "no /dev/loop-control: a card image needs a loop device";
    const struct {
        std::string first, second;  // under the card's folder, through work/<how>
        std::string first_way, second_way;
        bool one;  // one set of parts on the card
    } cases[] = {
        {"CLIP.mov", "clip.mp4", "card/videos", "card/videos", true},
        {"CLIP.mov", "clip.mp4", "link", "card/videos", true},
        {"clip.mov", "clip.mp4", "bind", "card/videos", true},
        {"CLIP.mov", "other.mp4", "card/videos", "card/videos", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first_way + "/" + c.first + " and " + c.second_way + "/" + c.second);
        CardSession session({c.first, c.second});
        const auto first = session.work / c.first_way / c.first, second = session.work / c.second_way / c.second;
        // Two drops: two batches, each with a worker of its own.
        session.app->drop(AppSession::tcl_list({first.string()}));
        session.app->drop(AppSession::tcl_list({second.string()}));
        const auto boxes = session.app->take_boxes(2);
        for (const auto& box : boxes) EXPECT_EQ(box.title, "Success") << box.text;

        const auto runs = runs_in(session.log);
        ASSERT_EQ(runs.size(), 2u);
        const EngineRun a = runs[0], b = runs[1];
        EXPECT_EQ(a.start < b.end && b.start < a.end, !c.one)
            << (c.one ? "both conversions wrote the same parts at once" : "different parts waited for each other");
        std::size_t parts = 0;
        for (const auto& entry : fs::directory_iterator(session.inside(session.videos)))
            parts += entry.path().filename().string().ends_with("_part000.mp4");
        EXPECT_EQ(parts, c.one ? 1u : 2u);
    }
}

// Two copies of the program, one drop each: the names are one file on the card,
// so the second copy waits for the first copy's engine to end.
TEST(SameParts, TwoSpellingsOfOnePartOnACardInTwoCopiesOfTheProgramAreConvertedOneAfterTheOther) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a card image in a private mount namespace needs root";
    if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse: this system cannot mount a FUSE file system";
    if (!fs::exists("/dev/loop-control")) GTEST_SKIP() << "no /dev/loop-control: a card image needs a loop device";
    TempDirectory marks;
    const auto gate = marks / "gate", started = marks / "started";
    CardSession session({"CLIP.mov", "clip.mp4"},
                        {{"STAND_IN_ARGS", started.string()}, {"STAND_IN_WAIT_FOR", gate.string()}});
    auto second = session.second_copy();
    session.app->drop(AppSession::tcl_list({(session.videos / "CLIP.mov").string()}));
    ASSERT_TRUE(wait_until([&] { return fs::exists(started); }));
    second.drop(AppSession::tcl_list({(session.videos / "clip.mp4").string()}));
    EXPECT_TRUE(wait_until([&] {
        return second.send("winfo exists .progress.figure") == "1" &&
               second.send(".progress.figure cget -text") == "Waiting for another to end";
    })) << "the second copy did not wait";
    write_file(gate, "");
    EXPECT_EQ(session.app->next_box().title, "Success");
    EXPECT_EQ(second.next_box().title, "Success");

    const auto runs = runs_in(session.log);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_LE(runs[0].end, runs[1].start) << "both copies wrote the same parts at once";
    std::size_t parts = 0;
    for (const auto& entry : fs::directory_iterator(session.inside(session.videos)))
        parts += entry.path().filename().string().ends_with("_part000.mp4");
    EXPECT_EQ(parts, 1u);
}

}  // namespace
