#pragma once

#include <functional>
#include <stop_token>
#include <string>

#include "engine/outcome.h"
#include "engine/parts/output_guard.h"
#include "engine/parts/parts_lock.h"
#include "engine/process/child_process.h"

// Called on the converting thread before FFmpeg starts, when the conversion
// goes on from an earlier one: the seconds of the source its kept parts hold.
using ResumedHandler = std::function<void(double seconds_kept)>;

// Converts one source into 720-line H.264/AAC MP4 parts of 900 seconds, written
// beside it as <name>_part000.mp4, ... Blocks until FFmpeg has ended; waits first
// while another conversion holds the same parts in guard, then while another
// running copy of the program has an FFmpeg writing them (see lock_parts), which
// on_waiting is told and stop ends. on_started, when given, gets FFmpeg's
// process id once it runs, and on_output its standard error (see run_program).
// Returns what happened: finished only when FFmpeg succeeded and part 000 and
// each part after it that this run wrote is a complete MP4 file. FFmpeg is not
// started for a source that is not there, or whose existence the system cannot
// tell. After a failed run, the parts it wrote that are not whole are removed
// and the whole ones kept. The source's size and modification time are compared
// from FFmpeg's start to its end. Where the parts cannot be locked against other
// copies, FFmpeg runs all the same and unlocked says why.
// Once stop is requested: stopped, with FFmpeg not started when it had not
// been yet (a wait for the parts ends), or asked to stop as run_program does,
// its unfinished part then removed and the whole ones kept as after a failure.
//
// What each run made is recorded in the state folder (see PartsRecorder).
// After the waits, the record decides (see plan_conversion): a source converted
// already and unchanged, its parts all there as they were made, is not
// converted again (already_converted, FFmpeg not started); one whose
// conversion was cut short goes on from its first part that is missing or not
// a full one, on_resumed told where in the source that is; anything else is
// converted from its start. A state folder that cannot be used leaves the
// conversion as it would be without one, and unrecorded says why.
// Throws only what run_program throws.
ConversionOutcome convert_video(const std::string& ffmpeg_path, const std::string& file_path, OutputGuard& guard,
                                const StartedHandler& on_started = {}, const OutputHandler& on_output = {},
                                const std::stop_token& stop = {}, const WaitingHandler& on_waiting = {},
                                const ResumedHandler& on_resumed = {});
