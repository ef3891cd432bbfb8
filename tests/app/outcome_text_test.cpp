/*
 * Checks the words a user reads when a conversion ends: the message box, the longer report, and
 * the box for a batch that was stopped. The tests fill in a ConversionOutcome by hand, so no
 * FFmpeg runs here, and compare the kind, title and text produced from it. Most failures start
 * from failed_run and change a few fields, and they share command_lines as the expected account of
 * the command. Other tests pass hostile or huge names to see that they are escaped and shortened,
 * and compare the shortened box with the report.
 */
#include "app/outcome_text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/ffmpeg/ffmpeg_command.h"

namespace {

// The part of a failure text that shows the command. It matches the arguments set in failed_run,
// so the two must change together. The first line break ends the line before it and the second
// leaves an empty line; the last one lets a sentence on how FFmpeg ended follow directly.
const std::string command_lines =
    "\n\nIn the folder /v:\n/usr/bin/ffmpeg -y -i clip.mov -vf scale=-2:720 -c:v libx264 -preset fast -crf 23 "
    "-pix_fmt yuv420p -force_key_frames 'expr:gte(t,n_forced*900)' -max_interleave_delta 0 -c:a aac -f segment "
    "-segment_time 900 -reset_timestamps 1 clip_part%03d.mp4\n";

// A failed conversion of /v/clip.mov with the given ending. Tests that need another result, a
// signal or lists of parts set those fields afterwards.
ConversionOutcome failed_run(ProgramOutcome::Ending ending, int status, std::string last_lines) {
    ConversionOutcome outcome;
    outcome.result = ConversionOutcome::Result::engine_failed;
    outcome.source = "/v/clip.mov";
    outcome.program.ending = ending;
    outcome.program.exit_status = status;
    outcome.program.arguments = ffmpeg_arguments("/usr/bin/ffmpeg", "/v/clip.mov", "/v/clip_part%03d.mp4");
    outcome.program.last_lines = std::move(last_lines);
    return outcome;
}

TEST(OutcomeBox, EachOutcomeInItsWords) {
    using Result = ConversionOutcome::Result;
    using Ending = ProgramOutcome::Ending;
    // Takes the outcome by value, changes that copy and returns it, so a shared base such as
    // invalid stays as it was for the cases and the comparison that use it later.
    const auto with = [](ConversionOutcome outcome, auto change) {
        change(outcome);
        return outcome;
    };
    // Two lines as FFmpeg prints them: the first from the MP4 reader, the second naming the source
    // with the general error. The box must give a plain reason and still show both lines.
    const auto invalid = failed_run(Ending::exited, 1,
                                    "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55] moov atom not found\n"
                                    "/v/clip.mov: Invalid data found when processing input");
    // FFmpeg reports success here although the disk was full. The failure is known from the
    // defective part, and the reason from the last line, so the box has to join the two.
    const auto full_at_end =
        with(failed_run(Ending::exited, 0, "Error writing trailer of /v/clip_part%03d.mp4: No space left on device"),
             [](auto& o) {
                 o.result = Result::part_not_whole;
                 o.defective_part = "/v/clip_part001.mp4";
                 o.defect = "it has no index (moov box)";
                 o.parts_removed = {"/v/clip_part001.mp4"};
                 o.parts_kept = {"/v/clip_part000.mp4"};
             });
    // The endings differ in wording on purpose. SIGKILL reads as FFmpeg being stopped, with the
    // advice to drop the file again, while SIGSEGV and a Windows exception read as a crash that
    // may point to a damaged file. An exit status of 0 in a failure gets the words "as if it had
    // succeeded", so that the box does not seem to contradict itself.
    const struct {
        const char* what;
        ConversionOutcome outcome;
        MessageKind kind;
        std::string title, text;
    } cases[] = {
        {"finished", with(ConversionOutcome{}, [](auto& o) { o.source = "/v/clip.mov"; }), MessageKind::information,
         "Success", "Finished: clip.mov"},
        {"finished, but the source changed meanwhile",
         with(ConversionOutcome{},
              [](auto& o) {
                  o.source = "/v/clip.mov";
                  // A changed source adds a warning but does not turn success into an error: kind
                  // and title stay the same.
                  o.source_changed = true;
              }),
         MessageKind::information, "Success",
         "Finished: clip.mov\nThe file changed while it was converted: the parts may not match it."},
        {"finished, going on from part 010",
         with(ConversionOutcome{},
              [](auto& o) {
                  // Numbering starts at 000, so 10 kept parts are 000 to 009. The new ones start
                  // at the kept count, 010, and end at 10 + 2 - 1 = 011.
                  o.source = "/v/talk.mov";
                  o.kept_parts = 10;
                  o.new_parts = 2;
              }),
         MessageKind::information, "Success",
         "Finished: talk.mov\nParts 000 to 009 were already there; 010 to 011 are new."},
        {"finished, going on from part 001",
         with(ConversionOutcome{},
              [](auto& o) {
                  // One kept and one new part: each range shrinks to a single number and the
                  // wording turns singular, "Part 000 was" instead of "Parts 000 to 009 were".
                  o.source = "/v/talk.mov";
                  o.kept_parts = 1;
                  o.new_parts = 1;
              }),
         MessageKind::information, "Success", "Finished: talk.mov\nPart 000 was already there; 001 is new."},
        {"already converted",
         with(ConversionOutcome{},
              [](auto& o) {
                  o.result = Result::already_converted;
                  o.source = "/v/talk.mov";
                  o.kept_parts = 12;
              }),
         MessageKind::information, "Success",
         "Already converted: talk.mov\nIts 12 parts are in the folder, unchanged. Delete them to convert it again."},
        {"already converted, one part",
         with(ConversionOutcome{},
              [](auto& o) {
                  // The singular must carry through the whole sentence: "1 part is" and "Delete
                  // it", against "12 parts are" and "Delete them" above.
                  o.result = Result::already_converted;
                  o.source = "/v/clip.mov";
                  o.kept_parts = 1;
              }),
         MessageKind::information, "Success",
         "Already converted: clip.mov\nIts 1 part is in the folder, unchanged. Delete it to convert it again."},
        {"finished from Dolby Vision that cannot be converted to ordinary colours",
         with(ConversionOutcome{},
              [](auto& o) {
                  o.source = "/v/clip.mov";
                  o.colours_unconverted = true;
              }),
         MessageKind::information, "Success",
         "Finished: clip.mov\nThe file is Dolby Vision of a kind that cannot be converted to ordinary colours: the "
         "parts' colours may be wrong."},
        {"source missing",
         with(ConversionOutcome{},
              [](auto& o) {
                  // The box gives the full path here, where the other failures give the bare name,
                  // so the user can see where the file was looked for.
                  o.result = Result::source_missing;
                  o.source = "/v/clip.mov";
              }),
         MessageKind::error, "Error", "Failed: Dropped file was not found: /v/clip.mov"},
        {"source unreadable",
         with(ConversionOutcome{},
              [](auto& o) {
                  // The system's text comes without a full stop; the box adds it to end the
                  // sentence.
                  o.result = Result::source_unreadable;
                  o.source = "/v/clip.mov";
                  o.system_error_text = "Permission denied";
              }),
         MessageKind::error, "Error", "Failed: clip.mov\nCould not tell whether the file is there: Permission denied."},
        {"engine not started",
         with(failed_run(Ending::not_started, 0, ""),
              [](auto& o) { o.program.start_error_text = "No such file or directory"; }),
         MessageKind::error, "Error",
         "Failed: clip.mov\nCould not start FFmpeg (/usr/bin/ffmpeg): No such file or directory."},
        {"not a video", invalid, MessageKind::error, "Error",
         "Failed: clip.mov\nThis file is not a video that FFmpeg can read, or it is damaged: cut short, or not "
         "completely copied or downloaded.\n[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55] moov atom not found\n/v/clip.mov: Invalid "
         "data found when processing input" +
             command_lines + "It returned exit status 1."},
        {"empty", with(invalid, [](auto& o) { o.source_empty = true; }), MessageKind::error, "Error",
         "Failed: clip.mov\nThe file is empty (0 bytes): it may not have finished copying or downloading.\n"
         "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x55] moov atom not found\n/v/clip.mov: Invalid data found when processing input" +
             command_lines + "It returned exit status 1."},
        // FFmpeg for Windows says a folder is not there.
        {"a folder",
         with(failed_run(Ending::exited, 2, "/v/clip.mov: No such file or directory"),
              [](auto& o) { o.source_is_folder = true; }),
         MessageKind::error, "Error",
         "Failed: clip.mov\nThis is a folder, not a video file.\n/v/clip.mov: No such file or directory" +
             command_lines + "It returned exit status 2."},
        {"unrecognised: FFmpeg's lines are the reason", failed_run(Ending::exited, 69, "Unknown encoder 'libx264'"),
         MessageKind::error, "Error",
         "Failed: clip.mov\nUnknown encoder 'libx264'" + command_lines + "It returned exit status 69."},
        {"no lines at all", failed_run(Ending::exited, 1, ""), MessageKind::error, "Error",
         "Failed: clip.mov" + command_lines + "It returned exit status 1."},
        {"stopped",
         with(failed_run(Ending::signalled, 0, "Press [q] to stop"),
              [](auto& o) { o.program.signal_number = SIGKILL; }),
         MessageKind::error, "Error",
         "Failed: clip.mov\nFFmpeg was stopped before it finished (signal 9, Killed). Drop the file again to convert "
         "it.\nPress [q] to stop" +
             command_lines + "It was killed by signal 9 (Killed)."},
        {"crashed (POSIX)",
         with(failed_run(Ending::signalled, 0, ""), [](auto& o) { o.program.signal_number = SIGSEGV; }),
         MessageKind::error, "Error",
         "Failed: clip.mov\nFFmpeg crashed (signal 11, Segmentation fault). Drop the file again; if it crashes again, "
         "the file may be damaged." +
             command_lines + "It was killed by signal 11 (Segmentation fault)."},
        {"crashed (Windows)",
         with(failed_run(Ending::crashed, 0, ""), [](auto& o) { o.program.exception_code = 0xC0000005; }),
         MessageKind::error, "Error",
         "Failed: clip.mov\nFFmpeg crashed (exception 0xC0000005). Drop the file again; if it crashes again, the file "
         "may be damaged." +
             command_lines + "It crashed with exception 0xC0000005."},
        {"a part not whole after the disk filled", full_at_end, MessageKind::error, "Error",
         "Failed: clip.mov\nThe disk is full. Free some space on it, or copy the file to a disk with room, and drop it "
         "again.\nThe part clip_part001.mp4 is not whole: it has no index (moov box).\nError writing trailer of "
         "/v/clip_part%03d.mp4: No space left on device\nRemoved the unfinished part: clip_part001.mp4.\nKept the "
         "whole part: clip_part000.mp4." +
             command_lines + "It returned exit status 0, as if it had succeeded."},
        {"no part written", with(failed_run(Ending::exited, 0, ""), [](auto& o) { o.result = Result::no_parts; }),
         MessageKind::error, "Error",
         "Failed: clip.mov\nFFmpeg ended as if it had succeeded, but did not write clip_part000.mp4." + command_lines +
             "It returned exit status 0, as if it had succeeded."},
        {"several parts, and a changed source",
         with(failed_run(Ending::exited, 1, ""),
              [](auto& o) {
                  // With two names the label becomes plural and the names are joined by commas.
                  // FFmpeg left no lines here, so the list of parts follows the first line
                  // directly, without an empty line between.
                  o.parts_removed = {"/v/clip_part002.mp4", "/v/clip_part003.mp4"};
                  o.parts_kept = {"/v/clip_part000.mp4", "/v/clip_part001.mp4"};
                  o.source_changed = true;
              }),
         MessageKind::error, "Error",
         "Failed: clip.mov\nRemoved the unfinished parts: clip_part002.mp4, clip_part003.mp4.\nKept the whole parts: "
         "clip_part000.mp4, clip_part001.mp4.\nThe file changed while it was converted: the parts may not match it." +
             command_lines + "It returned exit status 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The table fixes the order of a failure text: the file, the plain reason, the defective
        // part, FFmpeg's lines, parts removed, parts kept, the warning about a changed source,
        // then the command and how it ended. What does not apply is left out, and no gap shows.
        const auto box = outcome_box(c.outcome);
        EXPECT_EQ(box.kind, c.kind);
        EXPECT_EQ(box.title, c.title);
        EXPECT_EQ(box.text, c.text);
    }
    // A run that went on from an earlier one seeks before its input: the
    // source is still told by what FFmpeg says of it.
    auto resumed = invalid;
    // Resuming at part 10 with parts of 900 seconds means starting at 10 * 900 = 9000 seconds.
    // Options before the input move the source away from its usual place in the arguments, so code
    // that looked for it at a fixed index would miss it.
    resumed.program.arguments =
        ffmpeg_arguments("/usr/bin/ffmpeg", "/v/clip.mov", "/v/clip_part%03d.mp4", {10, 9000, ""});
    // Cuts the text after its second line: the inner find gives the end of the first line, the
    // outer one the end of the next. The texts cannot be compared whole, because the commands they
    // show differ.
    const auto reason = [](const ConversionOutcome& outcome) {
        const auto text = outcome_box(outcome).text;
        return text.substr(0, text.find('\n', text.find('\n') + 1));
    };
    EXPECT_EQ(reason(resumed), reason(invalid));
}

TEST(OutcomeBox, ANameCanNeitherForgeNorFloodTheBox) {
    const std::string folder = "/v";
    // Puts the same name into the source and into the arguments, as a real run would, so that the
    // box can match what FFmpeg quotes against the file it was given.
    const auto run_on = [&](const std::string& name, const std::string& last_lines) {
        auto outcome = failed_run(ProgramOutcome::Ending::exited, 1, last_lines);
        outcome.source = folder + "/" + name;
        outcome.program.arguments = ffmpeg_arguments("/usr/bin/ffmpeg", outcome.source, folder + "/x_part%03d.mp4");
        return outcome;
    };

    // Control bytes in the name are shown, not obeyed.
    const auto escaped = outcome_box(run_on("a\x1b[31mred\x07.mp4", "")).text;
    // The escape byte 0x1b must appear as the four visible characters \x1b. The two checks after
    // this search the whole box, since the name also stands in the command further down.
    EXPECT_TRUE(escaped.starts_with("Failed: a\\x1b[31mred\\x07.mp4\n")) << escaped;
    EXPECT_EQ(escaped.find('\x1b'), std::string::npos);
    EXPECT_EQ(escaped.find('\x07'), std::string::npos);

    // A message in a name is not read as FFmpeg's, however it is spelled out.
    const std::string forged = "clip\nError: No space left on device";
    // FFmpeg's line holds the name with its line break written as a backslash and an n. Once the
    // name is set aside, just "Invalid argument" is left, which means the file is not a video;
    // reading the whole line would find the disk message first.
    const auto box = outcome_box(run_on(forged, "/v/clip\\nError: No space left on device: Invalid argument")).text;
    EXPECT_TRUE(box.starts_with("Failed: clip\\nError: No space left on device\nThis file is not a video")) << box;
    EXPECT_EQ(box.find("disk is full"), std::string::npos);

    // A 10 MB name gives a box that fits a screen; the report keeps it whole.
    const std::string huge(std::size_t{10} * 1024 * 1024, 'h');
    // FFmpeg's line carries the name cut in the middle, so it cannot be matched by looking for the
    // full path.
    auto flood = run_on(huge + ".mp4", "/v/" + std::string(74, 'h') + "\xE2\x80\xA6" + "h.mp4: File name too long");
    // Each part name is over 1000 characters, so the list alone would add more than 500,000 to the
    // box if it were neither shortened nor counted.
    for (int part = 0; part < 500; ++part)
        flood.parts_kept.push_back("/v/" + std::to_string(part) + std::string(1000, 'p'));
    const auto flooded = outcome_box(flood).text;
    // The size is in bytes, and an ellipsis takes three of them in UTF-8.
    EXPECT_LE(flooded.size(), 3000u);
    // 80 characters: 39 of the start, "…", 39 of the end.
    EXPECT_TRUE(
        flooded.starts_with("Failed: " + std::string(39, 'h') + "\xE2\x80\xA6" + std::string(35, 'h') + ".mp4\n"))
        << flooded.substr(0, 200);
    // The box leaves out part names but must still say how many there are, so the user does not
    // take the short list for the full one.
    EXPECT_NE(flooded.find("(500 parts in all)"), std::string::npos);
    const auto report = outcome_report(flood);
    EXPECT_NE(report.find("Failed: " + huge + ".mp4\n"), std::string::npos);
    // The name is 10,485,760 bytes and the parts add at least 500,000 more, so the report passes
    // this bound by holding the parts as well as the name, not the name alone.
    EXPECT_GT(report.size(), huge.size() + std::size_t{500} * 1000);
}

}  // namespace

namespace {

// One box per stopped batch: the file FFmpeg was stopped on with what became
// of its parts, then the files never started, counted past three.
TEST(StoppedBox, TheStoppedFileItsPartsAndTheFilesNotConverted) {
    // A conversion ended at the user's request. The change runs last, so a case can add to or
    // override what is set here, and the result is wrapped in an optional because a batch may have
    // no stopped file.
    const auto stopped = [](auto change) {
        ConversionOutcome outcome = failed_run(ProgramOutcome::Ending::exited, 255, "");
        outcome.result = ConversionOutcome::Result::stopped;
        outcome.program.stop_asked = true;
        change(outcome);
        return std::optional<ConversionOutcome>(outcome);
    };
    // Gives the names full paths, as in a real batch; the box is expected to take the folder off
    // again.
    const auto sources = [](std::initializer_list<const char*> names) {
        std::vector<std::string> paths;
        for (const char* name : names) paths.push_back(std::string("/v/") + name);
        return paths;
    };
    // Up to three files not converted are named in full. From four on, the first two are named and
    // the rest counted: 19 files give two names and 17 more, 4 files give two names and 2 more.
    // When nothing was running, the text starts with that line.
    const struct {
        const char* what;
        StoppedBatch batch;
        std::string text;
    } cases[] = {
        {"stopped on the last file, its whole parts kept",
         {stopped([](auto& o) {
              o.parts_kept = {"/v/clip_part000.mp4", "/v/clip_part001.mp4"};
          }),
          {}},
         "Stopped: clip.mov\nKept the whole parts: clip_part000.mp4, clip_part001.mp4."},
        {"stopped where a drop goes on from part 010",
         {stopped([](auto& o) {
              o.parts_kept = {"/v/clip_part010.mp4"};
              // The line about going on depends on this field and not on the kept parts: the case
              // before this one keeps parts but leaves it unset, and gets no such line.
              o.go_on_from = 10;
          }),
          {}},
         "Stopped: clip.mov\nKept the whole part: clip_part010.mp4.\nDrop it again to go on from part 010."},
        {"a part removed, two files not started",
         {stopped([](auto& o) {
              o.parts_kept = {"/v/clip_part000.mp4"};
              // Kept parts come before removed ones here, the reverse of the order in a failure
              // box.
              o.parts_removed = {"/v/clip_part001.mp4"};
          }),
          sources({"b.mov", "c.mov"})},
         "Stopped: clip.mov\nKept the whole part: clip_part000.mp4.\nRemoved the unfinished part: "
         "clip_part001.mp4.\nNot converted: b.mov, c.mov."},
        {"ended by force, nothing whole written",
         {stopped([](auto& o) {
              // Adds a sentence saying that FFmpeg had to be ended. With no part kept, the line
              // about kept parts is left out instead of being shown empty.
              o.program.ended_by_force = true;
              o.parts_removed = {"/v/clip_part000.mp4"};
          }),
          sources({"b.mov", "c.mov", "d.mov"})},
         "Stopped: clip.mov\nFFmpeg did not end when asked to, so it was ended.\nRemoved the unfinished part: "
         "clip_part000.mp4.\nNot converted: b.mov, c.mov, d.mov."},
        {"nineteen never started",
         {stopped([](auto&) {}), sources({"b.mov", "c.mov", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
                                          "p", "q", "r", "s", "t"})},
         "Stopped: clip.mov\nNot converted: b.mov, c.mov and 17 more."},
        {"stopped before FFmpeg started, four names",
         {std::nullopt, sources({"a.mov", "b.mov", "c.mov", "d.mov"})},
         "Not converted: a.mov, b.mov and 2 more."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto box = stopped_box(c.batch);
        // A stop is what the user asked for, so the box is information and not an error, although
        // the outcome is built from a failed run with status 255.
        EXPECT_EQ(box.kind, MessageKind::information);
        EXPECT_EQ(box.title, "Stopped");
        EXPECT_EQ(box.text, c.text);
    }
}

// Standard error gets every name and the command FFmpeg was stopped in.
TEST(StoppedBox, TheReportListsEveryFileAndTheCommand) {
    StoppedBatch batch;
    batch.stopped = failed_run(ProgramOutcome::Ending::exited, 255, "");
    batch.stopped->result = ConversionOutcome::Result::stopped;
    // Five files are past the point where the box starts to count, so it would name two and say 3
    // more. The report must name all five.
    for (int i = 0; i < 5; ++i) batch.not_converted.push_back("/v/" + std::to_string(i) + ".mov");
    // Unlike the box, the report goes on to the command and the exit status. This status is not 0,
    // so the words "as if it had succeeded" do not follow it.
    EXPECT_EQ(stopped_report(batch), "Stopped: clip.mov\nNot converted: 0.mov, 1.mov, 2.mov, 3.mov, 4.mov." +
                                         command_lines + "It returned exit status 255.");
}

}  // namespace
