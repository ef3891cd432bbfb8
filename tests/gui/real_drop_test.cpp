#include <gtest/gtest.h>

#include "engine/engine_location.h"
#include "gui/app_session.h"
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
    std::vector<std::string> command = {drag_tool.string(), "^Quenfold"};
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
    const auto drag = run_captured({drag_tool.string(), "^Quenfold", (work / "twin.mkv ").string()}, true);
    ASSERT_EQ(drag.status, 0) << drag.output;
    const auto trailing = app.next_box();
    EXPECT_EQ(trailing.text, "Finished: twin.mkv ");
    // Its extension is ".mkv ", so its parts are the neighbour's: told apart by length.
    EXPECT_NEAR(video_seconds(work / "twin_part000.mp4"), 3, 0.5);
    app.close_box();

    const auto second = run_captured({drag_tool.string(), "^Quenfold", (work / " twin.mkv").string()}, true);
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(app.next_box().text, "Finished:  twin.mkv");
    EXPECT_NEAR(video_seconds(work / " twin_part000.mp4"), 2, 0.5);
}

}  // namespace
