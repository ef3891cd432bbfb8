#include "app/outcome_text.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "engine/child_process.h"
#include "engine/lexical_path.h"
#include "engine/output_names.h"

namespace {

std::string how_it_ended(const ProgramOutcome& program) {
    using Ending = ProgramOutcome::Ending;
    switch (program.ending) {
        case Ending::not_started:
            return "Could not start " + program.arguments.at(0) + ": " + program.start_error_text;
        case Ending::exited:
            // A Windows exit code is unsigned; a POSIX status is never above 255.
            return "Command " + describe_command(program.arguments) + " returned exit status " +
                   std::to_string(static_cast<std::uint32_t>(program.exit_status)) + ".";
        case Ending::signalled:
            return "Command " + describe_command(program.arguments) + " was killed by signal " +
                   std::to_string(program.signal_number) + " (" + program.signal_text + ").";
        case Ending::crashed: {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(program.exception_code));
            return "Command " + describe_command(program.arguments) + " crashed with exception code " + code + ".";
        }
    }
    return {};
}

std::string first_line(const ConversionOutcome& outcome) {
    using Result = ConversionOutcome::Result;
    switch (outcome.result) {
        case Result::finished:
            return "Finished: " + file_name(outcome.source);
        case Result::source_missing:
            return "Failed: Dropped file was not found: " + outcome.source;
        case Result::source_unreadable:
            return "Failed: " + outcome.source + ": " + outcome.system_error_text;
        case Result::engine_failed:
            return "Failed: " + how_it_ended(outcome.program);
        case Result::part_not_whole:
            return "Failed: The part " + outcome.defective_part + " is not whole: " + outcome.defect + ".";
        case Result::no_parts:
            return "Failed: FFmpeg ended as if it had succeeded, but did not write " +
                   part_path(output_names(outcome.source), 0) + ".";
    }
    return {};
}

// "<one>: a.mp4." or "<several>: a.mp4, b.mp4.", by file name.
std::string part_list(const char* one, const char* several, const std::vector<std::string>& parts) {
    std::string sentence = parts.size() == 1 ? one : several;
    for (std::size_t i = 0; i < parts.size(); ++i) sentence += (i == 0 ? ": " : ", ") + file_name(parts[i]);
    return sentence + ".";
}

}  // namespace

BoxText outcome_box(const ConversionOutcome& outcome) {
    std::string text = first_line(outcome);
    if (!outcome.parts_removed.empty())
        text += "\n" + part_list("Removed the unfinished part", "Removed the unfinished parts", outcome.parts_removed);
    if (!outcome.parts_kept.empty())
        text += "\n" + part_list("Kept the whole part", "Kept the whole parts", outcome.parts_kept);
    if (outcome.source_changed) text += "\nThe file changed while it was converted: the parts may not match it.";
    // FFmpeg's own last words, when it was run.
    if (outcome.result != ConversionOutcome::Result::finished && !outcome.program.last_lines.empty())
        text += "\n" + outcome.program.last_lines;
    if (outcome.succeeded()) return {MessageKind::information, "Success", std::move(text)};
    return {MessageKind::error, "Error", std::move(text)};
}
