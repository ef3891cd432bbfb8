#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "gui/app_session.h"
#include "helpers/test_support.h"

namespace {

using namespace test_support;

constexpr auto executable_mode = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec;
// What some unpackers leave of a bundled engine's mode.
constexpr auto unpacked_mode =
    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read;

// The packaged program in a folder of its own, with the stand-in engine as
// "ffmpeg.exe" beside it when bundled, and another stand-in as the system's
// "ffmpeg" on PATH. Each logs its runs to a file of its own, so the logs tell
// which engine a conversion ran. Copies, not links: the program finds its folder
// from the resolved path of its own executable.
struct PackagedInstall {
    TempDirectory folder;
    TempDirectory system_bin;
    TempDirectory work;
    fs::path bundled_log = work / "bundled-runs.log";
    fs::path system_log = work / "system-runs.log";

    explicit PackagedInstall(std::optional<fs::perms> bundled_engine_mode) {
        fs::copy_file(QUENFOLD_PACKAGED_PATH, folder / "quenfold");
        if (bundled_engine_mode) {
            fs::copy_file(STAND_IN_ENGINE_PATH, folder / "ffmpeg.exe");
            fs::permissions(folder / "ffmpeg.exe", *bundled_engine_mode);
        }
        write_file(system_bin / "ffmpeg", "#!/bin/sh\nSTAND_IN_LOG='" + system_log.string() + "' exec '" +
                                              STAND_IN_ENGINE_PATH + "' \"$@\"\n");
        fs::permissions(system_bin / "ffmpeg", executable_mode);
    }

    AppOptions options() const {
        AppOptions options;
        options.program = (folder / "quenfold").string();
        options.environment = {{"PATH", system_bin.path().string() + ":/usr/bin:/bin"},
                               {"STAND_IN_LOG", bundled_log.string()},
                               {"STAND_IN_TOUCH", "1"}};
        return options;
    }
};

TEST(PackagedProgram, RunsTheEngineBesideItselfAndWithoutOneTheEngineOnPath) {
    const struct {
        const char* name;
        std::optional<fs::perms> bundled_engine_mode;  // none: no ffmpeg.exe beside the program
        bool bundled_engine_runs;
    } cases[] = {
        {"bundled engine", executable_mode, true},
        {"bundled engine without its execute bit", unpacked_mode, true},
        {"no bundled engine", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackagedInstall install(c.bundled_engine_mode);
        AppSession app(install.options());
        EXPECT_EQ(app.status_text(), "System Ready");

        const auto source = install.work / "clip.mov";
        write_file(source, "source");
        app.drop(AppSession::tcl_list({source.string()}));
        const auto boxes = app.take_boxes(1);
        EXPECT_EQ(boxes[0].title, "Success");
        EXPECT_EQ(boxes[0].text, "Finished: clip.mov");

        const auto& ran = c.bundled_engine_runs ? install.bundled_log : install.system_log;
        const auto& idle = c.bundled_engine_runs ? install.system_log : install.bundled_log;
        const auto runs = read_file(ran);
        EXPECT_EQ(std::count(runs.begin(), runs.end(), '\n'), 1) << runs;
        EXPECT_TRUE(runs.ends_with(" " + (install.work / "clip_part%03d.mp4").string() + "\n")) << runs;
        EXPECT_FALSE(fs::exists(idle));
    }
}

}  // namespace
