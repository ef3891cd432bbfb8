// One conversion on Windows from the drop's path to the engine's part file, with
// the stand-in engine, in a directory whose name needs every kind of care.

#include "engine/conversion_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "engine/parts/output_key.h"
#include "engine/parts/output_names.h"
#include "engine/record/parts_recorder.h"
#include "windows/windows_test_support.h"

namespace {

using namespace test_support;

std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(utf8_text(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

ConversionOutcome convert(const std::string& source) {
    OutputGuard guard;
    return convert_video(utf8_text(stand_in_engine()), source, guard);
}

TEST(ConvertVideo, TheEngineWritesItsPartsBesideTheSource) {
    TempDirectory root;
    const auto dir = root / "Vidéos d'été 50% 動画 🎬";
    fs::create_directory(dir);
    const auto source = utf8_text(dir / "talk 100% {final}.mov");
    write_file(utf8_path(source), "source");
    ScopedEnvironment record("STAND_IN_RECORD", utf8_text(root / "record"));
    ScopedEnvironment touch("STAND_IN_TOUCH", "1");

    EXPECT_EQ(convert(source).result, ConversionOutcome::Result::finished);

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

// The record goes to the user's own state folder, and a second run's record
// takes the place of the first's.
TEST(ConvertVideo, WhatEachRunMadeIsRecordedInTheStateFolder) {
    TempDirectory root;
    const auto source = utf8_text(root / "Vidéo 動画.mov");
    write_file(utf8_path(source), "source");
    ScopedEnvironment touch("STAND_IN_TOUCH", "1");
    const auto files = record_files(output_key(output_names(source)));
    ASSERT_TRUE(files);
    EXPECT_NE(files->record.find("\\Quenfold\\State\\parts-"), std::string::npos) << files->record;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        // The stand-in writes the same bytes each time, which would not count as written.
        fs::remove(utf8_path(part_path(output_names(source), 0)));
        EXPECT_EQ(convert(source).result, ConversionOutcome::Result::finished);
        const auto record = parse_record(read_file(utf8_path(files->record)));
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->finished);
        EXPECT_EQ(record->source, identify_source(source));
        EXPECT_TRUE(record->source.file.starts_with("volume ")) << record->source.file;
        EXPECT_EQ(record->first_part, part_path(output_names(source), 0));
    }
}

TEST(ConvertVideo, EachWayOfFailingIsToldApart) {
    using Result = ConversionOutcome::Result;
    TempDirectory dir;
    const auto missing = utf8_text(dir / "été" / "gone.mp4");
    const auto present = utf8_text(dir / "clip.mp4");
    const auto part = dir / "clip_part000.mp4";
    write_file(utf8_path(present), "source");
    ScopedEnvironment record("STAND_IN_RECORD", utf8_text(dir / "record"));
    EXPECT_EQ(convert(missing).result, Result::source_missing);
    EXPECT_FALSE(fs::exists(dir / "record")) << "the engine was started for a missing source";

    // Status 0 with no part written is no success either.
    EXPECT_EQ(convert(present).result, Result::no_parts);

    // A failed run's part that is not whole goes; a whole one stays.
    ScopedEnvironment exit_status("STAND_IN_EXIT", "1");
    {
        ScopedEnvironment touch("STAND_IN_TOUCH", "1");
        const auto failed = convert(present);
        EXPECT_EQ(failed.result, Result::engine_failed);
        EXPECT_EQ(failed.program.ending, ProgramOutcome::Ending::exited);
        EXPECT_EQ(failed.program.exit_status, 1);
        EXPECT_EQ(failed.parts_kept, std::vector<std::string>{utf8_text(part)});
        EXPECT_TRUE(fs::exists(part));
    }
    write_file(part, "");
    const auto failed = convert(present);
    EXPECT_EQ(failed.parts_removed, std::vector<std::string>{}) << "a part the run did not write was removed";
    EXPECT_TRUE(fs::exists(part));
    EXPECT_EQ(read_file(utf8_path(present)), "source");
}

// The stand-in never reads the "q" that asks it to stop: it is ended once it
// has had its ten seconds, and the part it was writing is removed. (The
// bundled FFmpeg, which does read it, is stopped in the window tests.)
TEST(ConvertVideo, AnEngineThatIgnoresTheStopIsEndedAndItsPartRemoved) {
    TempDirectory dir;
    const auto source = utf8_text(dir / "clip.mov");
    write_file(utf8_path(source), "source");
    const auto part = dir / "clip_part000.mp4";
    ScopedEnvironment writing("STAND_IN_WRITING", "1");
    ScopedEnvironment slow("STAND_IN_SLEEP_MS", "60000");
    std::stop_source stop;
    std::jthread stopper;
    OutputGuard guard;
    const auto outcome = convert_video(
        utf8_text(stand_in_engine()), source, guard,
        [&](long long) {
            stopper = std::jthread([&] {
                while (!fs::exists(part)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                stop.request_stop();
            });
        },
        {}, stop.get_token());
    EXPECT_EQ(outcome.result, ConversionOutcome::Result::stopped);
    EXPECT_TRUE(outcome.program.stop_asked);
    EXPECT_TRUE(outcome.program.ended_by_force);
    EXPECT_EQ(outcome.parts_removed, std::vector<std::string>{utf8_text(part)});
    EXPECT_FALSE(fs::exists(part));
}

}  // namespace
