#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <sstream>

#include "gui/app_session.h"
#include "helpers/process_capture_posix.h"
#include "helpers/test_support.h"

namespace {

TEST(Window, ShowsTheDropAreaAndTheReadyStatusBar) {
    AppSession app;
    EXPECT_EQ(app.send("wm title ."), "Quenfold (720p + 15min)");
    EXPECT_EQ(app.send("list [winfo width .] [winfo height .]"), "600 400");

    EXPECT_EQ(app.send(".drop_area cget -text"),
              "Drag & Drop Video Here\n(Auto-converts to 720p & Splits into 15 min chunks)");
    EXPECT_EQ(app.send(".drop_area cget -bg"), "lightgray");
    EXPECT_EQ(app.send(".drop_area cget -font"), "Arial 14");
    EXPECT_EQ(app.send("pack info .drop_area"),
              "-in . -anchor center -expand 1 -fill both -ipadx 0 -ipady 0 -padx 20 -pady 20 -side top");

    EXPECT_EQ(app.status_text(), "System Ready");
    EXPECT_EQ(app.status_color(), "green");
    EXPECT_EQ(app.send("list [.status_bar cget -bd] [.status_bar cget -relief] [.status_bar cget -anchor]"),
              "1 sunken w");
    EXPECT_EQ(app.send("pack info .status_bar"),
              "-in . -anchor center -expand 0 -fill x -ipadx 0 -ipady 0 -padx 0 -pady 0 -side bottom");
}

TEST(Window, TheDropAreaFollowsTheWindowAndTheStatusBarStaysOneLineAtTheBottom) {
    AppSession app;
    for (const auto& [width, height] : {std::pair{600, 400}, {900, 700}, {400, 300}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        app.send("wm geometry . " + std::to_string(width) + "x" + std::to_string(height) + "; update");
        const int status_height = std::stoi(app.send("winfo height .status_bar"));
        EXPECT_EQ(status_height, std::stoi(app.send("winfo reqheight .status_bar")));
        // One line of text: no taller than the font's line plus border and padding.
        EXPECT_LT(status_height, 2 * std::stoi(app.send("font metrics [.status_bar cget -font] -linespace")));
        EXPECT_EQ(app.send("list [winfo x .status_bar] [winfo width .status_bar]"), "0 " + std::to_string(width));
        EXPECT_EQ(std::stoi(app.send("winfo y .status_bar")) + status_height, height);
        EXPECT_EQ(app.send("list [winfo x .drop_area] [winfo y .drop_area] [winfo width .drop_area]"),
                  "20 20 " + std::to_string(width - 40));
        EXPECT_EQ(std::stoi(app.send("winfo height .drop_area")), height - 40 - status_height);
    }
}

TEST(Window, WithoutAnEngineTheStatusBarShowsWhyInRed) {
    if (geteuid() != 0) GTEST_SKIP() << "hiding the system's FFmpeg needs a private mount namespace (root)";
    AppOptions options;
    options.hide_system_ffmpeg = true;
    options.environment = {{"PATH", "/nonexistent-bin"}};
    AppSession app(options);
    EXPECT_EQ(app.status_text(),
              "Error: Engine not found (ffmpeg was not found in PATH, /usr/local/bin, /usr/bin, /opt/homebrew/bin, "
              "/opt/local/bin, /snap/bin)");
    EXPECT_EQ(app.status_color(), "red");
    // The drop area looks as it does with an engine.
    EXPECT_EQ(app.send("list [.drop_area cget -bg] [.drop_area cget -font] [winfo width .drop_area]"),
              "lightgray {Arial 14} 560");
}

// A property of the window named title, read as another X client reads it: its
// 32-bit numbers in order.
std::vector<std::uint32_t> window_numbers(const std::string& title, const std::string& property) {
    const auto output =
        test_support::capture_output({"xprop", "-name", title, "-notype", "-f", property, "32c", " $0+", property});
    std::vector<std::uint32_t> numbers;
    std::istringstream words(output.substr(output.find(' ')));
    for (std::string word; words >> word;) numbers.push_back(static_cast<std::uint32_t>(std::stoul(word)));
    return numbers;
}

// Docks and task bars group the window with its launcher by its class, and show
// its icon: the launcher's artwork, carried inside the program.
TEST(Window, NamesItsClassAndShowsTheProgramsIcon) {
    AppSession app;
    const auto title = app.send("wm title .");
    EXPECT_EQ(test_support::capture_output({"xprop", "-name", title, "WM_CLASS"}),
              "WM_CLASS(STRING) = \"quenfold\", \"Quenfold\"\n");

    const auto icon = window_numbers(title, "_NET_WM_ICON");
    constexpr std::size_t side = 128;
    ASSERT_EQ(icon.size(), 2 + side * side);
    EXPECT_EQ(icon[0], side);
    EXPECT_EQ(icon[1], side);
    const auto pixel = [&](std::size_t x, std::size_t y) { return icon[2 + y * side + x]; };
    EXPECT_EQ(pixel(0, 0), 0x00000000U) << "outside the rounded square";
    EXPECT_EQ(pixel(64, 12), 0xff24507aU) << "the blue ground";
    EXPECT_EQ(pixel(20, 50), 0xffe8843cU) << "the first frame of the strip";

    // Boxes are windows of their own and carry the same icon.
    app.drop(AppSession::tcl_list({"/nonexistent/clip.mov"}));
    EXPECT_EQ(app.next_box().title, "Error");
    EXPECT_EQ(window_numbers("Error", "_NET_WM_ICON"), icon);
}

// Whether the window titled title carries the urgency hint (XUrgencyHint, bit 8
// of WM_HINTS' flags), as a task bar reads it.
bool urgent(const std::string& title) {
    const auto flags = window_numbers(title, "WM_HINTS");
    return !flags.empty() && (flags[0] & 256U) != 0;
}

// A box that opens while another program has the focus asks for attention,
// on itself and the main window, until it is closed or the program is come
// to; one that opens while the window is in front asks nothing.
TEST(Window, ABoxThatOpensWhileAnotherProgramHasTheFocusAsksForAttention) {
    AppSession app;
    const auto title = app.send("wm title .");
    const auto error_box = [&] {
        app.drop(AppSession::tcl_list({"/nonexistent/clip.mov"}));
        EXPECT_EQ(app.next_box().title, "Error");
        // Tk sets a box's hints as it maps it; the hint comes after.
        app.send("update");
    };

    app.send("focus -force .; update");
    error_box();
    EXPECT_FALSE(urgent("Error"));
    EXPECT_FALSE(urgent(title));
    app.close_box();

    AppSession::focus_elsewhere();
    ASSERT_EQ(app.send("focus"), "");
    error_box();
    EXPECT_TRUE(wait_until([&] { return urgent("Error"); }));
    EXPECT_TRUE(urgent(title));
    app.close_box();
    EXPECT_TRUE(wait_until([&] { return !urgent(title); })) << "the hint stayed after the box was closed";

    error_box();
    EXPECT_TRUE(wait_until([&] { return urgent("Error") && urgent(title); }));
    app.send("focus -force .__tk__messagebox.ok; update");
    EXPECT_TRUE(wait_until([&] { return !urgent("Error") && !urgent(title); }))
        << "the hint stayed once the box had the focus";
    app.close_box();
}

TEST(Window, ClosingItEndsTheProgramWithStatusZero) {
    AppSession app;
    app.send("after 0 {destroy .}");
    EXPECT_EQ(app.wait_for_exit(), 0);
}

// Without a display, or without tkdnd, the program cannot do its work: it says
// why in one line and ends with status 1.
TEST(Window, StartUpFailuresEndTheProgramWithOneLineOfExplanation) {
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
    const auto no_display = test_support::run_captured({QUENFOLD_PATH}, true, &environment);
    EXPECT_EQ(no_display.status, 1);
    EXPECT_EQ(no_display.output,
              "quenfold: cannot open the window: no display name and no $DISPLAY environment variable\n");

    if (geteuid() != 0) GTEST_SKIP() << "hiding tkdnd needs a private mount namespace (root)";
    AppSession display_owner;  // makes sure this process has its private display
    environment = {"PATH=/usr/bin:/bin", std::string("DISPLAY=") + getenv("DISPLAY"),
                   std::string("XAUTHORITY=") + getenv("XAUTHORITY")};
    const auto no_tkdnd =
        test_support::run_captured({"unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                                    "mount -t tmpfs none /usr/lib/tkdnd2.6 && exec \"$0\"", QUENFOLD_PATH},
                                   true, &environment);
    EXPECT_EQ(no_tkdnd.status, 1);
    EXPECT_EQ(no_tkdnd.output, "quenfold: cannot load the drag-and-drop extension tkdnd: can't find package tkdnd\n");
}

}  // namespace
