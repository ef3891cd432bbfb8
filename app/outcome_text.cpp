/*
 * Words the result of a conversion for two readers: a message box, where names, lists and long
 * texts are cut to box_limits, and standard error, where report_limits cuts nothing. Both go
 * through the same builders with a different Limits, so a change of wording reaches both.
 * outcome_text chooses between the success sentences and failure_text, which puts the reason first
 * and the command with its ending last; stopped_text does the like for a stopped batch. The lock
 * and record reports stand apart and return an empty string when there is nothing to tell.
 */
#include "app/outcome_text.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#ifndef _WIN32
#include <csignal>

#include "engine/files/error_text_posix.h"
#endif

#include "app/command_text.h"
#include "app/failure_reasons.h"
#include "engine/files/lexical_path.h"
#include "engine/files/shown_text.h"
#include "engine/parts/output_names.h"

namespace {

struct Limits {
    std::size_t name;          // characters of one name
    std::size_t listed_parts;  // names in a list of parts before the rest are left out
    std::size_t listed_files;  // names in a list of sources before the rest are counted
    // Applied last, to text whose names and lists have already been cut.
    std::size_t text;          // characters of the whole text
};

constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();
constexpr Limits box_limits{80, 6, 3, 2500};
// No size exceeds the largest size_t, so the list builders never take their shortening branches
// with these limits.
constexpr Limits report_limits{unlimited, unlimited, unlimited, unlimited};

// The system's messages come with or without a full stop, and Windows' with a line break.
std::string sentence(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    // Empty input stays empty instead of becoming a lone full stop.
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

std::string signal_name(int signal_number) {
#ifndef _WIN32
    return signal_text(signal_number);
#else
    return "signal " + std::to_string(signal_number);
#endif
}

// Signals a program usually gets through a fault of its own. Others, such as SIGKILL or SIGTERM,
// count as being stopped from outside, which changes the advice ending_reason gives. On Windows
// the answer is false for every number.
bool is_crash_signal(int signal_number) {
#ifndef _WIN32
    for (const int crash : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS})
        if (signal_number == crash) return true;
#endif
    (void)signal_number;
    return false;
}

std::string exception_text(std::uint32_t code) {
    // "0x", eight hexadecimal digits and the closing null take 11 bytes, so any 32-bit code fits;
    // 5 becomes 0x00000005.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// How FFmpeg ended, when that is itself the reason.
std::optional<std::string> ending_reason(const ProgramOutcome& program) {
    switch (program.ending) {
        case ProgramOutcome::Ending::signalled: {
            const auto how =
                "signal " + std::to_string(program.signal_number) + ", " + signal_name(program.signal_number);
            if (is_crash_signal(program.signal_number))
                return "FFmpeg crashed (" + how +
                       "). Drop the file again; if it crashes again, the file may be damaged.";
            return "FFmpeg was stopped before it finished (" + how + "). Drop the file again to convert it.";
        }
        case ProgramOutcome::Ending::crashed:
            return "FFmpeg crashed (exception " + exception_text(program.exception_code) +
                   "). Drop the file again; if it crashes again, the file may be damaged.";
        // Neither ending tells the cause here: failure_text returns earlier for a program that did
        // not start, and an exit status leaves the reason to be found from the folder check and
        // FFmpeg's lines.
        case ProgramOutcome::Ending::not_started:
        case ProgramOutcome::Ending::exited:
            break;
    }
    return std::nullopt;
}

std::string how_it_ended(const ProgramOutcome& program) {
    switch (program.ending) {
        case ProgramOutcome::Ending::exited:
            // A failed conversion can still carry status 0, for instance when no part was written,
            // so the wording keeps the reader from taking it for success.
            if (program.exit_status == 0) return "It returned exit status 0, as if it had succeeded.";
            return "It returned exit status " + std::to_string(program.exit_status) + ".";
        case ProgramOutcome::Ending::signalled:
            return "It was killed by signal " + std::to_string(program.signal_number) + " (" +
                   signal_name(program.signal_number) + ").";
        case ProgramOutcome::Ending::crashed:
            return "It crashed with exception " + exception_text(program.exception_code) + ".";
        case ProgramOutcome::Ending::not_started:
            break;
    }
    // Reached when FFmpeg never started; add_line drops the empty string.
    return {};
}

// The source as FFmpeg was given it: the argument after "-i".
std::string source_argument(const ConversionOutcome& outcome) {
    // failure_reason looks for the source's name in FFmpeg's lines, and command_text compares
    // folders with the arguments, so both need the path spelled as in the command. outcome.source
    // stands in when there is no "-i" or nothing follows it.
    const auto& arguments = outcome.program.arguments;
    const auto input = std::find(arguments.begin(), arguments.end(), "-i");
    return input != arguments.end() && std::next(input) != arguments.end() ? *std::next(input) : outcome.source;
}

// "000", as the parts' names number them.
std::string part_number(unsigned number) {
    // 7 becomes "007" and 1000 stays as it is. The size is tested before subtracting because 3
    // minus a larger size would wrap round to a huge count of zeros.
    auto text = std::to_string(number);
    return std::string(text.size() < 3 ? 3 - text.size() : 0, '0') + text;
}

// "Parts 000 to 009 were already there; 010 to 011 are new."
std::string kept_and_new(unsigned kept, unsigned made) {
    // Needs kept to be at least 1, since kept - 1 would wrap at 0; outcome_text checks this. Parts
    // are numbered from 0, so the first new part has the number kept: 1 kept and 1 made give "Part
    // 000 was already there; 001 is new."
    std::string text =
        kept == 1 ? "Part 000 was already there; " : "Parts 000 to " + part_number(kept - 1) + " were already there; ";
    if (made == 1) return text + part_number(kept) + " is new.";
    return text + part_number(kept) + " to " + part_number(kept + made - 1) + " are new.";
}

std::string name_list(const std::vector<std::string>& paths, const Limits& limits) {
    std::vector<std::string> names;
    names.reserve(paths.size() + 1);
    for (const auto& path : paths) names.push_back(shown_name(file_name(path), limits.name));
    if (names.size() > limits.listed_parts) {
        // Counted before the erase, so that the note gives the full number. With 10 names and a
        // limit of 6 the tail is 3: names 0 to 2 and 7 to 9 stay, and 3 to 6 make way for the
        // note. An odd limit gives the extra name to the head.
        const std::size_t total = names.size();
        const std::size_t tail = limits.listed_parts / 2;
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(limits.listed_parts - tail),
                    names.end() - static_cast<std::ptrdiff_t>(tail));
        // end() is asked for again because the erase moved it; the note goes in just before the
        // tail.
        names.insert(names.end() - static_cast<std::ptrdiff_t>(tail),
                     "\xE2\x80\xA6 (" + std::to_string(total) + " parts in all)");
    }
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Adds nothing for an empty list, so callers need no check of their own. The two openings carry
// their own colon and space.
void add_parts(std::string& text, const char* one, const char* several, const std::vector<std::string>& paths,
               const Limits& limits) {
    if (paths.empty()) return;
    text += "\n";
    text += paths.size() == 1 ? one : several;
    text += name_list(paths, limits) + ".";
}

// The line break comes before the line, not after it, so text is expected to hold its first line
// already; stopped_text, which may start empty, removes the extra break.
void add_line(std::string& text, const std::string& line) {
    if (!line.empty()) text += "\n" + line;
}

std::string failure_text(const ConversionOutcome& outcome, const Limits& limits) {
    using Result = ConversionOutcome::Result;
    // Shows the whole path where the other messages show the file name, so the user sees where the
    // file was looked for. It returns before the program's outcome is read.
    if (outcome.result == Result::source_missing)
        return "Failed: Dropped file was not found: " + shown_name(outcome.source, limits.name);

    const auto& program = outcome.program;
    std::string text = "Failed: " + shown_name(file_name(outcome.source), limits.name);

    if (outcome.result == Result::source_unreadable) {
        add_line(text, sentence("Could not tell whether the file is there: " + outcome.system_error_text));
        return text;
    }
    // Without a run there are no output lines, parts or ending to tell, so the system's error is
    // the whole story. The engine is the first argument, and front() may not be called on an empty
    // list.
    if (program.ending == ProgramOutcome::Ending::not_started) {
        const std::string engine = program.arguments.empty() ? std::string() : program.arguments.front();
        add_line(text, sentence("Could not start FFmpeg (" + shown_name(engine, limits.name) +
                                "): " + program.start_error_text));
        return text;
    }

    const std::string source = source_argument(outcome);
    // The output pattern is the last argument; failure_reason uses it to mask the part names in
    // FFmpeg's lines.
    const std::string pattern = program.arguments.empty() ? std::string() : program.arguments.back();
    // The first reason found wins: a crash or signal, then a source that is a folder, then what
    // FFmpeg's lines say. Folders come before the lines because those can describe a folder as a
    // missing file.
    auto reason = ending_reason(program);
    if (!reason && outcome.source_is_folder) reason = std::string(folder_reason);
    if (!reason) reason = failure_reason(program.last_lines, source, pattern, outcome.source_empty);

    if (reason) add_line(text, *reason);
    // What is wrong with the parts is told in addition to any reason above, not instead of it.
    if (outcome.result == Result::part_not_whole)
        add_line(text, "The part " + shown_name(file_name(outcome.defective_part), limits.name) +
                           " is not whole: " + sentence(outcome.defect));
    if (outcome.result == Result::no_parts)
        add_line(text, "FFmpeg ended as if it had succeeded, but did not write " +
                           shown_name(file_name(part_path(output_names(outcome.source), 0)), limits.name) + ".");
    // FFmpeg's own lines follow even when a reason was found, and are the main clue when none was.
    add_line(text, program.last_lines);
    add_parts(text, "Removed the unfinished part: ", "Removed the unfinished parts: ", outcome.parts_removed, limits);
    add_parts(text, "Kept the whole part: ", "Kept the whole parts: ", outcome.parts_kept, limits);
    if (outcome.source_changed) add_line(text, "The file changed while it was converted: the parts may not match it.");

    // The folder comes from the source as FFmpeg was given it, so arguments in the same folder can
    // be shortened to their file names. The empty line sets the command apart.
    text += "\n\n" + command_text(program.arguments, parent_directory(source), native_command_quoting, limits.name);
    add_line(text, how_it_ended(program));
    return text;
}

std::string outcome_text(const ConversionOutcome& outcome, const Limits& limits) {
    // Only the failure text is cut as a whole, since it carries FFmpeg's lines and the command;
    // the success texts are fixed sentences around one limited name.
    if (!outcome.succeeded()) return shorten_middle(failure_text(outcome, limits), limits.text);
    const auto name = shown_name(file_name(outcome.source), limits.name);
    if (outcome.result == ConversionOutcome::Result::already_converted)
        return "Already converted: " + name +
               (outcome.kept_parts == 1 ? "\nIts 1 part is in the folder, unchanged. Delete it to convert it again."
                                        : "\nIts " + std::to_string(outcome.kept_parts) +
                                              " parts are in the folder, unchanged. Delete them to convert it again.");
    std::string text = "Finished: " + name;
    // With nothing kept there is no old and new to tell apart, and kept_and_new could not work out
    // the last kept number.
    if (outcome.kept_parts > 0) add_line(text, kept_and_new(outcome.kept_parts, outcome.new_parts));
    if (outcome.source_changed) add_line(text, "The file changed while it was converted: the parts may not match it.");
    if (outcome.colours_unconverted)
        add_line(text,
                 "The file is Dolby Vision of a kind that cannot be converted to ordinary colours: "
                 "the parts' colours may be wrong.");
    return text;
}

// "a.mov, b.mov and 17 more": where the list is longer than it may be, one
// name fewer and the count of the rest, so "and 1 more" never stands for a name.
std::string source_list(const std::vector<std::string>& paths, const Limits& limits) {
    // With a limit of 3, three paths are all named, while four give two names "and 2 more". The
    // limit must be at least 2, or a cut list would have no name before its count.
    const std::size_t shown = paths.size() > limits.listed_files ? limits.listed_files - 1 : paths.size();
    std::string text;
    for (std::size_t i = 0; i < shown; ++i)
        text += (text.empty() ? "" : ", ") + shown_name(file_name(paths[i]), limits.name);
    if (shown < paths.size()) text += " and " + std::to_string(paths.size() - shown) + " more";
    return text;
}

std::string stopped_text(const StoppedBatch& batch, const Limits& limits, bool with_command) {
    std::string text;
    // Nothing was running if only waiting sources were left; the text then begins with the files
    // not converted.
    if (batch.stopped) {
        const auto& outcome = *batch.stopped;
        text = "Stopped: " + shown_name(file_name(outcome.source), limits.name);
        if (outcome.program.ended_by_force) add_line(text, "FFmpeg did not end when asked to, so it was ended.");
        add_parts(text, "Kept the whole part: ", "Kept the whole parts: ", outcome.parts_kept, limits);
        add_parts(text, "Removed the unfinished part: ", "Removed the unfinished parts: ", outcome.parts_removed,
                  limits);
        // Set only when a later drop can go on from a part; without it no promise is made.
        if (outcome.go_on_from)
            add_line(text, "Drop it again to go on from part " + part_number(*outcome.go_on_from) + ".");
    }
    if (!batch.not_converted.empty())
        add_line(text, "Not converted: " + source_list(batch.not_converted, limits) + ".");
    // The command is for the report only, and there is one only if a conversion was running.
    if (with_command && batch.stopped) {
        const auto& program = batch.stopped->program;
        text += "\n\n" + command_text(program.arguments, parent_directory(source_argument(*batch.stopped)),
                                      native_command_quoting, limits.name);
        add_line(text, how_it_ended(program));
    }
    // The first line is added as the others are, after a line break.
    if (text.starts_with("\n")) text.erase(0, 1);
    return shorten_middle(text, limits.text);
}

}  // namespace

BoxText stopped_box(const StoppedBatch& batch) {
    return {MessageKind::information, "Stopped", stopped_text(batch, box_limits, false)};
}

std::string stopped_report(const StoppedBatch& batch) {
    return stopped_text(batch, report_limits, true);
}

BoxText outcome_box(const ConversionOutcome& outcome) {
    const bool succeeded = outcome.succeeded();
    return {succeeded ? MessageKind::information : MessageKind::error, succeeded ? "Success" : "Error",
            outcome_text(outcome, box_limits)};
}

std::string outcome_report(const ConversionOutcome& outcome) {
    return outcome_text(outcome, report_limits);
}

std::string unlocked_report(const ConversionOutcome& outcome) {
    if (!outcome.unlocked) return "";
    // The path names the lock folder or the lock file, depending on the step that failed.
    const auto& failure = *outcome.unlocked;
    const std::string path = shown_name(failure.path, report_limits.name);
    std::string reason;
    switch (failure.step) {
        case LockFailure::Step::no_folder:
            reason = "the lock folder " + path + " cannot be made or used: " + failure.error_text;
            break;
        case LockFailure::Step::folder_not_private:
            // No system error is added here: the words themselves say what is wrong with the
            // folder.
            reason = "the lock folder " + path + " belongs to another user or is open to others";
            break;
        case LockFailure::Step::no_file:
            reason = "the lock file " + path + " cannot be opened: " + failure.error_text;
            break;
        case LockFailure::Step::no_lock:
            reason = "the lock file " + path + " cannot be locked: " + failure.error_text;
            break;
    }
    // Each reason starts in lower case and without a full stop because it ends this sentence after
    // "as"; sentence() also strips a line break left by the system's message.
    return "Quenfold: " + shown_name(file_name(outcome.source), report_limits.name) +
           " was converted without a guard against another running Quenfold writing the same parts, as " +
           sentence(reason);
}

// Built like unlocked_report, but a missing record costs the user something else: the parts stand,
// and only going on from them later is lost.
std::string unrecorded_report(const ConversionOutcome& outcome) {
    if (!outcome.unrecorded) return "";
    const auto& failure = *outcome.unrecorded;
    // The state folder for the first two steps, the record itself for the last.
    const std::string path = shown_name(failure.path, report_limits.name);
    std::string reason;
    switch (failure.step) {
        case RecordFailure::Step::no_folder:
            reason = "the state folder " + path + " cannot be made or used: " + failure.error_text;
            break;
        case RecordFailure::Step::folder_not_private:
            reason = "the state folder " + path + " belongs to another user or is open to others";
            break;
        case RecordFailure::Step::not_written:
            reason = "the record " + path + " cannot be written: " + failure.error_text;
            break;
    }
    return "Quenfold: what was made of " + shown_name(file_name(outcome.source), report_limits.name) +
           " is not recorded, so a drop of it again converts it from its start, as " + sentence(reason);
}
