/*
 * Keeps the record of one set of parts current on disk. The constructor only works out the paths;
 * begin starts the record from the plan's kept parts, look appends those newly listed and may be
 * called repeatedly, and end takes a last look and sets the final flags. Each change writes the
 * whole record anew through replace_file. Once why holds a reason, later calls of read, begin,
 * look and end return at once. prune_records works apart from any recorder, over the same folder.
 */
#include "engine/record/parts_recorder.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "engine/files/lexical_path.h"
#include "engine/files/replaced_file.h"
#include "engine/files/utf8_path.h"
#include "engine/parts/mp4_check.h"
#include "engine/parts/parts_lock.h"
#include "engine/record/part_list.h"
#include "engine/record/state_folder.h"

namespace {

constexpr std::string_view record_ending = ".record";
constexpr std::string_view list_ending = ".parts.csv";

std::optional<std::string> file_text(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

void remove_file(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(utf8_path(path), ignored);
}

}  // namespace

namespace {

RecordFiles files_in(const std::string& folder, const OutputKey& key) {
    // The same stem as the lock file's, so that the two are found together.
    auto stem = lock_file_name(key);
    // Cuts off the five characters of ".lock", which the lock file's name must end in.
    stem.erase(stem.size() - std::string_view(".lock").size());
    return {join_path(folder, stem + std::string(record_ending)), join_path(folder, stem + std::string(list_ending))};
}

}  // namespace

std::optional<RecordFiles> record_files(const OutputKey& key) {
    const auto folder = state_folder();
    if (folder.failure) return std::nullopt;
    return files_in(folder.path, key);
}

PartsRecorder::PartsRecorder(const OutputKey& key, OutputNames output_names) : names(std::move(output_names)) {
    auto folder = state_folder();
    if (folder.failure) {
        why = std::move(folder.failure);
        return;
    }
    auto files = files_in(folder.path, key);
    path = std::move(files.record);
    list = std::move(files.list);
}

std::optional<PartsRecord> PartsRecorder::read() const {
    if (why) return std::nullopt;
    const auto text = file_text(path);
    if (!text) return std::nullopt;
    return parse_record(*text);
}

void PartsRecorder::begin(int arguments_version, const SourceIdentity& source, const ConversionPlan& plan) {
    if (why) return;
    record = {arguments_version, source, part_path(names, 0), false, plan.kept};
    run = plan.run;
    // A list left by an earlier run must go before the first look, which would take its lines for
    // parts of this run.
    remove_file(list);
    begun = true;
    write();
}

void PartsRecorder::look() {
    if (why || !begun || given_up) return;
    std::error_code error;
    const auto size = std::filesystem::file_size(utf8_path(list), error);
    // An unchanged size is taken to mean no new lines; a list that does not exist yet also ends
    // the look here.
    if (error || size == list_size) return;
    const auto text = file_text(list);
    if (!text) return;
    // This size was measured before the read, so lines added in between make the next look read
    // the list again.
    list_size = size;
    const auto parts = listed_parts(*text);
    const auto taken = listed;
    for (; listed < parts.size(); ++listed) {
        RecordedPart part;
        // In a run from part 3 the list's first line is part 3, and its times are shifted by 3 *
        // 900 = 2700 s.
        part.number = run.first + static_cast<unsigned>(listed);
        // FFmpeg counts from where the run began in the source.
        part.start = run.start_seconds() + parts[listed].start;
        part.end = run.start_seconds() + parts[listed].end;
        const auto part_file = part_path(names, part.number);
        const auto state = file_state(part_file);
        // A part gone already cannot be kept, nor can any after it.
        if (!state) {
            given_up = true;
            break;
        }
        // FFmpeg lists a part before it closes the file, whose last bytes may
        // still be on their way: it is taken in at a later look.
        if (!mp4_defect(part_file).empty()) {
            // Forgetting the size makes the next look read the list even if it has not grown.
            // Later parts wait as well, since the record may have no gaps.
            list_size = 0;
            break;
        }
        part.file = *state;
        record.parts.push_back(part);
    }
    if (listed > taken) write();
}

void PartsRecorder::end(bool finished, bool closed) {
    if (why || !begun) return;
    look();
    // The count exceeds run.first only when this run added a part; otherwise the last one is a
    // kept part, whose flag must stay.
    if (record.parts.size() > run.first && !finished && closed) record.parts.back().full = false;
    record.finished = finished;
    write();
    remove_file(list);
}

void PartsRecorder::write() {
    if (auto failure = replace_file(path, record_text(record)))
        why = RecordFailure{RecordFailure::Step::not_written, path, failure->error, std::move(failure->error_text)};
}

void prune_records() {
    const auto folder = state_folder();
    if (folder.failure) return;
    const auto oldest = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 183);
    // Names are gathered first and removed after the loop, so the folder is not changed while it
    // is being walked.
    std::vector<std::string> stale;
    std::error_code error;
    std::filesystem::directory_iterator entries(utf8_path(folder.path), error);
    for (const auto end = std::filesystem::directory_iterator(); !error && entries != end; entries.increment(error)) {
        const auto name = utf8_text(entries->path().filename());
        if (!name.ends_with(record_ending)) continue;
        std::error_code look_error;
        const auto written = std::filesystem::last_write_time(entries->path(), look_error);
        if (!look_error && written < oldest) {
            stale.push_back(name);
            continue;
        }
        const auto text = file_text(utf8_text(entries->path()));
        const auto record = text ? parse_record(*text) : std::nullopt;
        // A record that cannot be read or parsed stays until its age removes it, and so does one
        // whose part 000 could not be looked up: only a certain absence counts.
        if (record && !std::filesystem::exists(utf8_path(record->first_part), look_error) && !look_error)
            stale.push_back(name);
    }
    for (const auto& name : stale) {
        remove_file(join_path(folder.path, name));
        remove_file(
            join_path(folder.path, name.substr(0, name.size() - record_ending.size()) + std::string(list_ending)));
    }
}
