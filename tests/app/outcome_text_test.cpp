#include "app/outcome_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Result = ConversionOutcome::Result;
using Ending = ProgramOutcome::Ending;

const std::vector<std::string> arguments = {"/usr/bin/ffmpeg", "-i", "/v/my clip.mov", "/v/my clip_part%03d.mp4"};
const std::string command = "Command /usr/bin/ffmpeg -i '/v/my clip.mov' '/v/my clip_part%03d.mp4'";

ProgramOutcome program(Ending ending, int status = 0, const std::string& last_lines = "") {
    ProgramOutcome outcome;
    outcome.ending = ending;
    outcome.arguments = arguments;
    outcome.command_line = "/usr/bin/ffmpeg -i '/v/my clip.mov' '/v/my clip_part%03d.mp4'";
    outcome.exit_status = status;
    outcome.last_lines = last_lines;
    return outcome;
}

ConversionOutcome conversion(Result result, ProgramOutcome run = program(Ending::exited)) {
    ConversionOutcome outcome;
    outcome.result = result;
    outcome.source = "/v/my clip.mov";
    outcome.program = std::move(run);
    return outcome;
}

struct Case {
    const char* what;
    ConversionOutcome outcome;
    std::string text;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    all.push_back({"finished", conversion(Result::finished), "Finished: my clip.mov"});
    auto changed = conversion(Result::finished, program(Ending::exited, 0, "said on the way"));
    changed.source_changed = true;
    all.push_back({"finished from a source that changed", changed,
                   "Finished: my clip.mov\nThe file changed while it was converted: the parts may not match it."});
    all.push_back({"a missing source", conversion(Result::source_missing, {}),
                   "Failed: Dropped file was not found: /v/my clip.mov"});
    auto unreadable = conversion(Result::source_unreadable, {});
    unreadable.system_error_text = "Too many levels of symbolic links";
    all.push_back(
        {"a source that cannot be looked at", unreadable, "Failed: /v/my clip.mov: Too many levels of symbolic links"});
    auto refused = conversion(Result::engine_failed, program(Ending::not_started));
    refused.program.start_error_text = "Permission denied";
    all.push_back(
        {"an engine that cannot start", refused, "Failed: Could not start /usr/bin/ffmpeg: Permission denied"});
    all.push_back({"an exit status with the engine's last lines",
                   conversion(Result::engine_failed, program(Ending::exited, 1, "first\nsecond")),
                   "Failed: " + command + " returned exit status 1.\nfirst\nsecond"});
    all.push_back({"a Windows exit code above the exception codes",
                   conversion(Result::engine_failed, program(Ending::exited, -1)),
                   "Failed: " + command + " returned exit status 4294967295."});
    auto killed = conversion(Result::engine_failed, program(Ending::signalled, 0, "frame=…"));
    killed.program.signal_number = 9;
    killed.program.signal_text = "Killed";
    killed.parts_removed = {"/v/my clip_part001.mp4"};
    killed.parts_kept = {"/v/my clip_part000.mp4"};
    all.push_back({"killed, one part removed and one kept", killed,
                   "Failed: " + command +
                       " was killed by signal 9 (Killed).\nRemoved the unfinished part: my clip_part001.mp4.\n"
                       "Kept the whole part: my clip_part000.mp4.\nframe=…"});
    auto crashed = conversion(Result::engine_failed, program(Ending::crashed));
    crashed.program.exception_code = 0xC0000005;
    crashed.parts_removed = {"/v/a_part002.mp4", "/v/a_part003.mp4"};
    crashed.parts_kept = {"/v/a_part000.mp4", "/v/a_part001.mp4"};
    crashed.source_changed = true;
    all.push_back({"crashed, several parts removed and kept, the source changed", crashed,
                   "Failed: " + command +
                       " crashed with exception code 0xC0000005.\n"
                       "Removed the unfinished parts: a_part002.mp4, a_part003.mp4.\n"
                       "Kept the whole parts: a_part000.mp4, a_part001.mp4.\n"
                       "The file changed while it was converted: the parts may not match it."});
    auto cut = conversion(Result::part_not_whole, program(Ending::exited, 0, "No space left on device"));
    cut.defective_part = "/v/my clip_part000.mp4";
    cut.defect = "it has no movie box";
    cut.parts_removed = {"/v/my clip_part000.mp4"};
    all.push_back({"a part not whole, removed", cut,
                   "Failed: The part /v/my clip_part000.mp4 is not whole: it has no movie box.\n"
                   "Removed the unfinished part: my clip_part000.mp4.\nNo space left on device"});
    all.push_back({"no part written", conversion(Result::no_parts),
                   "Failed: FFmpeg ended as if it had succeeded, but did not write /v/my clip_part000.mp4."});
    return all;
}

TEST(OutcomeBox, EachOutcomeHasItsWords) {
    for (const auto& c : cases()) {
        SCOPED_TRACE(c.what);
        const auto box = outcome_box(c.outcome);
        EXPECT_EQ(box.text, c.text);
        const bool success = c.outcome.result == Result::finished;
        EXPECT_EQ(box.kind, success ? MessageKind::information : MessageKind::error);
        EXPECT_EQ(box.title, success ? "Success" : "Error");
    }
}

}  // namespace
