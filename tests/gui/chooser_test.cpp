// Files chosen without a drag: the chooser that a click, Enter, Space or
// Ctrl+O opens, driven through its own widgets as a user drives it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gui/app_session.h"
#include "gui/stand_in_engine_app.h"
#include "helpers/test_support.h"

namespace {

using namespace test_support;

// Tk builds this window itself, and its inner widgets have fixed paths below it. The tests reach
// the name field, the buttons and the menu of kinds by those paths, so they depend on Tk's
// script-drawn dialog being the one that opens.
const std::string chooser = ".__tk_filedialog";

// The existence test comes first because winfo ismapped raises an error for a window that was
// never made, and && skips it then. Existence alone is not enough: Tk withdraws the chooser after
// use and keeps the window, so only the mapped state tells that it is open now.
bool chooser_open(AppSession& app) {
    return app.send("expr {[winfo exists " + chooser + "] && [winfo ismapped " + chooser + "]}") == "1";
}

// Types the files into the chooser's name field, as a list, and presses Open.
void choose(AppSession& app, const std::vector<std::string>& paths) {
    // A failed ASSERT leaves only this helper, not the test that called it; the caller goes on to
    // its next line.
    ASSERT_TRUE(wait_until([&] { return chooser_open(app); })) << "no chooser";
    const auto field = chooser + ".contents.f2.ent";
    // Quoted twice: tcl_list makes one list of the paths, and tcl_words makes that list a single
    // argument of insert. For "/w/a b.mp4" and "/w/c.mkv" the script holds {{/w/a b.mp4}
    // /w/c.mkv}, and the field receives {/w/a b.mp4} /w/c.mkv.
    app.send(field + " delete 0 end; " + field + " insert 0 " + tcl_words({AppSession::tcl_list(paths)}));
    // Queued with after 0, so that send has its answer before the button's command runs.
    app.send("after 0 {" + chooser + ".contents.f2.ok invoke}");
    ASSERT_TRUE(wait_until([&] { return !chooser_open(app); })) << "the chooser stayed open";
}

// Press and release share one point, which makes them a click. Nothing here checks that the
// chooser came up; callers must wait for it.
void click_drop_area(AppSession& app) {
    app.send(
        "event generate .drop_area <ButtonPress-1> -x 30 -y 30; "
        "event generate .drop_area <ButtonRelease-1> -x 30 -y 30");
}

// The part pattern of each engine run, in the order they ran.
std::vector<std::string> patterns(const StandInEngineApp& fake) {
    std::vector<std::string> names;
    // The times before the pattern contain no slash, so the first slash starts its absolute path:
    // "100 400 /w/c_part%03d.mp4" gives "c_part%03d.mp4". A line without a slash would make substr
    // throw.
    for (const auto& line : fake.run_lines())
        names.push_back(fs::path(line.substr(line.find('/'))).filename().string());
    return names;
}

TEST(Chooser, AClickOpensItForVideosOrAllFilesAndTheFilesChosenAreOneBatchInTheirOrder) {
    StandInEngineApp fake(300);
    ASSERT_TRUE(wait_until([&] { return fake.app.status_text() == "System Ready"; }));
    const auto text = fake.app.send(".drop_area cget -text");
    // Chosen below as c, a, b, which is not alphabetical, so any sorting on the way would show.
    // The middle name has a blank, braces and a non-ASCII letter to test the quoting.
    const auto c = fake.source("c.mkv"), spaced = fake.source("a {b} \u00e9.mov"), b = fake.source("b.mp4");

    click_drop_area(fake.app);
    ASSERT_TRUE(wait_until([&] { return chooser_open(fake.app); }));
    // The index of the last entry is "1" when the menu has exactly two kinds.
    const auto kinds = chooser + ".contents.f2.menu.m";
    // Tk's chooser adds the patterns to each kind's name.
    EXPECT_EQ(fake.app.send(kinds + " index end"), "1");
    EXPECT_EQ(fake.app.send(kinds + " entrycget 0 -label").rfind("Videos (*.mp4,*.m4v,*.mov,", 0), 0u);
    EXPECT_EQ(fake.app.send(kinds + " entrycget 1 -label"), "All files (*)");
    const auto filter = fake.app.send("set ::tk::dialog::file::__tk_filedialog(filter)");
    // The blanks around both strings make only a whole pattern match; without them "*.mp4" would
    // also be found inside a longer one such as "*.mp4v".
    for (const auto* ending : {"*.mp4", "*.mov", "*.mkv", "*.avi", "*.webm", "*.m2ts"})
        EXPECT_NE((" " + filter + " ").find(std::string(" ") + ending + " "), std::string::npos) << filter;
    choose(fake.app, {c, spaced, b});

    const auto boxes = fake.app.take_boxes(3);
    for (const auto& box : boxes) EXPECT_EQ(box.title, "Success") << box.text;
    EXPECT_EQ(patterns(fake),
              (std::vector<std::string>{"c_part%03d.mp4", "a {b} \u00e9_part%03d.mp4", "b_part%03d.mp4"}));
    EXPECT_TRUE(wait_until([&] { return fake.app.status_text() == "Done! Ready for more."; }));
    EXPECT_EQ(fake.app.send(".drop_area cget -text"), text);
}

// Tab gives the drop area the focus, which its ring shows; Enter, Space and
// Ctrl+O open the chooser then, and Cancel leaves everything as it was.
TEST(Chooser, KeysOpenItAndCancelDoesNothing) {
    StandInEngineApp fake(300);
    ASSERT_TRUE(wait_until([&] { return fake.app.status_text() == "System Ready"; }));
    // Without -force, Tk would only note the wish while another program has the focus, and the
    // keys below need the real focus.
    fake.app.send("focus -force .; update");
    const auto ring = [&] {
        return fake.app.send("list [.drop_area cget -highlightthickness] [.drop_area cget -highlightbackground]");
    };
    EXPECT_EQ(ring(), "2 lightgray") << "the area looks as ever while it has no focus";
    fake.app.send("event generate [focus] <Tab>; update");
    ASSERT_EQ(fake.app.send("focus"), ".drop_area");
    EXPECT_NE(fake.app.send(".drop_area cget -highlightcolor"), "lightgray");

    for (const auto* key : {"<Return>", "<space>", "<Control-o>"}) {
        SCOPED_TRACE(key);
        fake.app.send(std::string("event generate .drop_area ") + key);
        ASSERT_TRUE(wait_until([&] { return chooser_open(fake.app); }));
        fake.app.send("after 0 {" + chooser + ".contents.f2.cancel invoke}");
        ASSERT_TRUE(wait_until([&] { return !chooser_open(fake.app); }));
        // Handles the events still pending after Cancel, so that a box or a status change they
        // cause is seen by the checks below.
        fake.app.send("update");
        EXPECT_FALSE(fake.app.box_open());
        EXPECT_EQ(fake.app.status_text(), "System Ready");
        // Key events need the focus on their window, so it is put back before the next key is
        // tried.
        fake.app.send("focus -force .drop_area; update");
    }
    // Ctrl+O from anywhere in the window.
    fake.app.send("focus -force .status_bar; event generate .status_bar <Control-o>");
    EXPECT_TRUE(wait_until([&] { return chooser_open(fake.app); }));
    fake.app.send("after 0 {" + chooser + ".contents.f2.cancel invoke}");
    EXPECT_TRUE(wait_until([&] { return !chooser_open(fake.app); }));
    EXPECT_TRUE(fake.run_lines().empty());
}

TEST(Chooser, WithoutAnEngineTheFilesChosenGetTheEnginesBoxAsADropDoes) {
    if (geteuid() != 0) GTEST_SKIP() << "hiding the system's FFmpeg needs a private mount namespace (root)";
    TempDirectory work;
    write_file(work / "clip.mov", "source");
    AppOptions options;
    options.hide_system_ffmpeg = true;
    // Together with the hidden usual paths, this leaves the program no place to find an engine.
    options.environment = {{"PATH", "/nonexistent-bin"}};
    AppSession app(options);
    click_drop_area(app);
    choose(app, {(work / "clip.mov").string()});
    const auto box = app.next_box();
    EXPECT_EQ(box.title, "Error");
    EXPECT_EQ(box.text, "Video engine (FFmpeg) not found.");
    app.close_box();
    EXPECT_EQ(app.status_color(), "red");
}

}  // namespace
