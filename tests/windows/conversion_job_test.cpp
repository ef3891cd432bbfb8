// One conversion on Windows from the drop's path to the engine's part file, with
// the stand-in engine, in a directory whose name needs every kind of care.

#include "engine/conversion_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "windows/windows_test_support.h"

namespace {

using namespace test_support;

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(utf8_text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

std::string failure_of(const std::string& source) {
    OutputGuard guard;
    try {
        convert_video(utf8_text(stand_in_engine()), source, guard);
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
    return "";
}

TEST(ConvertVideo, TheEngineWritesItsPartsBesideTheSource) {
    TempDirectory root;
    const auto dir = root / "Vidéos d'été 50% 動画 🎬";
    fs::create_directory(dir);
    const auto source = utf8_text(dir / "talk 100% {final}.mov");
    write_file(utf8_path(source), "source");
    ScopedEnvironment record("STAND_IN_RECORD", utf8_text(root / "record"));
    ScopedEnvironment touch("STAND_IN_TOUCH", "1");

    OutputGuard guard;
    convert_video(utf8_text(stand_in_engine()), source, guard);

    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"talk 100% {final}.mov", "talk 100% {final}_part000.mp4"}));
    EXPECT_EQ(read_file(utf8_path(source)), "source");
    const auto arrival = read_arrival(root / "record");
    ASSERT_TRUE(arrival);
    const auto& argv = arrival->runtime_argv;
    const auto input = std::find(argv.begin(), argv.end(), "-i");
    ASSERT_NE(input, argv.end());
    ASSERT_NE(input + 1, argv.end());
    EXPECT_EQ(*(input + 1), source);
}

TEST(ConvertVideo, FailuresSayWhatWentWrong) {
    TempDirectory dir;
    const auto missing = utf8_text(dir / "été" / "gone.mp4");
    const auto present = utf8_text(dir / "clip.mp4");
    write_file(utf8_path(present), "source");
    ScopedEnvironment record("STAND_IN_RECORD", utf8_text(dir / "record"));
    EXPECT_EQ(failure_of(missing), "Dropped file was not found: " + missing);
    EXPECT_FALSE(fs::exists(dir / "record")) << "the engine was started for a missing source";

    // Status 0 with no part written is no success either.
    EXPECT_EQ(failure_of(present),
              "FFmpeg ended as if it had succeeded, but did not write " + utf8_text(dir / "clip_part000.mp4") + ".");

    ScopedEnvironment exit_status("STAND_IN_EXIT", "1");
    const auto failed = failure_of(present);
    EXPECT_NE(failed.find(present), std::string::npos) << failed;
    EXPECT_NE(failed.find("returned exit status 1."), std::string::npos) << failed;
}

}  // namespace
