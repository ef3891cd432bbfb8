#include "engine/conversion_job.h"

#include <filesystem>
#include <mutex>
#include <system_error>

#include "engine/ffmpeg/ffmpeg_command.h"
#include "engine/files/system_facts.h"
#include "engine/files/utf8_path.h"
#include "engine/parts/mp4_check.h"
#include "engine/parts/output_key.h"
#include "engine/parts/output_names.h"
#include "engine/parts/part_cleanup.h"
#include "engine/parts/source_snapshot.h"
#include "engine/parts/written_parts.h"
#include "engine/process/child_process.h"
#include "engine/record/conversion_plan.h"
#include "engine/record/parts_recorder.h"
#include "engine/source_look_run.h"

namespace {

// FFmpeg 5.1 ends with status 0 when its trailer does not fit on the disk, and
// knows nothing of a folder removed while it writes. So a success is only taken
// as one when the parts are there and whole. Parts this run did not write, left
// by an earlier and longer run of the same source, end the walk, which begins
// at the run's first part.
void check_parts(const OutputNames& names, const WrittenParts& written, ConversionOutcome& outcome) {
    unsigned number = outcome.kept_parts;
    for (; written.written(number); ++number) {
        const auto part = part_path(names, number);
        if (auto defect = mp4_defect(part); !defect.empty()) {
            outcome.result = ConversionOutcome::Result::part_not_whole;
            outcome.defective_part = part;
            outcome.defect = std::move(defect);
            return;
        }
    }
    outcome.new_parts = number - outcome.kept_parts;
    if (outcome.new_parts == 0) outcome.result = ConversionOutcome::Result::no_parts;
}

// Records that are of no more use go once per run of the program, after its
// first conversion, when the user is reading its box.
void prune_records_once() {
    static std::once_flag pruned;
    std::call_once(pruned, prune_records);
}

}  // namespace

ConversionOutcome convert_video(const std::string& ffmpeg_path, const std::string& file_path, OutputGuard& guard,
                                const StartedHandler& on_started, const OutputHandler& on_output,
                                const std::stop_token& stop, const WaitingHandler& on_waiting,
                                const ResumedHandler& on_resumed) {
    using Result = ConversionOutcome::Result;
    ConversionOutcome outcome;
    outcome.source = file_path;
    const auto names = output_names(file_path);
    const auto key = output_key(names);
    // This program's own conversions wait for each other in memory first, so
    // only one of them at a time waits on the lock file.
    const auto claim = guard.claim(key, stop);
    if (!claim.held() || stop.stop_requested()) {
        outcome.result = Result::stopped;
        return outcome;
    }
    const auto lock = lock_parts(key, stop, on_waiting);
    if (lock.state() == PartsLock::State::stopped) {
        outcome.result = Result::stopped;
        return outcome;
    }
    if (lock.state() == PartsLock::State::unavailable) outcome.unlocked = lock.failure();
    // Looked up after the wait, so a source deleted meanwhile never reaches FFmpeg.
    const auto source = look_up_path(file_path);
    if (source.error != 0) {
        outcome.result = Result::source_unreadable;
        outcome.system_error = source.error;
        outcome.system_error_text = source.error_text;
        return outcome;
    }
    if (!source.exists) {
        outcome.result = Result::source_missing;
        return outcome;
    }

    // FFmpeg is run on a folder all the same, and fails; but what it says of
    // one differs by system (Windows' C runtime: "No such file or directory"),
    // so the reason is told from what was found here.
    outcome.source_is_folder = source.is_folder;

    // Decided only now, after the waits: a part that another conversion's FFmpeg
    // is still writing would look like one cut short.
    PartsRecorder recorder(key, names);
    const auto source_identity = identify_source(file_path);
    const auto plan = plan_conversion(recorder.read(), source_identity, names, ffmpeg_arguments_version);
    outcome.kept_parts = plan.run.first;
    if (plan.kind == ConversionPlan::Kind::already_converted) {
        outcome.result = Result::already_converted;
        return outcome;
    }
    // What the source holds (HDR, interlaced fields, pixels not square) decides
    // its filters; a stop meanwhile leaves the record as it was.
    const auto look = look_at_source(ffmpeg_path, file_path, stop);
    if (stop.stop_requested()) {
        outcome.result = Result::stopped;
        if (plan.kind == ConversionPlan::Kind::go_on) outcome.go_on_from = plan.run.first;
        return outcome;
    }
    if (source_identity) recorder.begin(ffmpeg_arguments_version, *source_identity, plan);
    if (on_resumed && plan.run.first > 0) on_resumed(plan.run.start_seconds());

    const WrittenParts written(names);
    const auto source_at_start = snapshot_source(file_path);
    // FFmpeg says the same of an empty file as of one cut short; only the size tells.
    outcome.source_empty = source_at_start.readable && source_at_start.size == 0;
    const SegmentRun run{plan.run.first, static_cast<unsigned>(plan.run.start_seconds()), recorder.list_path()};
    auto arguments = ffmpeg_arguments(ffmpeg_path, file_path, names.output_pattern, run);
    fit_to_source(arguments, look);
    outcome.colours_unconverted = look.dolby_vision_profile == 5;
    // Each part FFmpeg closes is recorded at its next report, twice a second.
    const OutputHandler output = [&](std::string_view bytes) {
        if (on_output) on_output(bytes);
        recorder.look();
    };
    outcome.program = run_program(arguments, on_started, output, stop, lock.inheritable());
    outcome.source_changed = snapshot_source(file_path) != source_at_start;

    // FFmpeg asked to stop ends with status 0 ("q") or 255 (SIGTERM), or is
    // killed: either way the source was not converted to its end.
    if (outcome.program.stop_asked)
        outcome.result = Result::stopped;
    else if (outcome.program.succeeded())
        check_parts(names, written, outcome);
    else
        outcome.result = Result::engine_failed;
    // What a failed or stopped run leaves under a part's name a player or a
    // sync client would take for a part.
    if (outcome.result != Result::finished && outcome.result != Result::no_parts) {
        auto cleanup = remove_unfinished_parts(written.paths(plan.run.first));
        outcome.parts_removed = std::move(cleanup.removed);
        outcome.parts_kept = std::move(cleanup.kept);
    }
    // A killed FFmpeg closed no part at its end: the last it listed was cut.
    recorder.end(outcome.result == Result::finished && !outcome.source_changed,
                 outcome.program.ending == ProgramOutcome::Ending::exited && !outcome.program.ended_by_force);
    outcome.unrecorded = recorder.failure();
    if (outcome.result == Result::stopped) {
        const auto next = plan_conversion(recorder.read(), source_identity, names, ffmpeg_arguments_version);
        if (next.kind == ConversionPlan::Kind::go_on) outcome.go_on_from = next.run.first;
    }
    prune_records_once();
    return outcome;
}
