#include "engine/parts/written_parts.h"

#include <chrono>
#include <system_error>

#include "engine/files/lexical_path.h"
#include "engine/files/name_case.h"
#include "engine/files/utf8_path.h"

// Names are noted without letter case, so that a part the file system takes
// for one of ours under another spelling (a camera card's FAT or exFAT) is
// found too; a name that is only alike on a system that tells case apart
// could at worst make a part of the same size and time seem untouched.
WrittenParts::WrittenParts(OutputNames output_names)
    : names(std::move(output_names)),
      // File times may be coarser than the clock (two seconds on FAT), so a part
      // written at once could seem older than the run's start.
      run_start(std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2)) {
    const auto stem = fold_name_as_file_system(names.name + "_part");
    std::error_code error;
    std::filesystem::directory_iterator entries(utf8_path(names.directory.empty() ? "." : names.directory), error);
    for (const auto end = std::filesystem::directory_iterator(); !error && entries != end; entries.increment(error)) {
        const auto name = fold_name_as_file_system(utf8_text(entries->path().filename()));
        if (!name.starts_with(stem) || !name.ends_with(".MP4")) continue;
        if (const auto state = state_of(entries->path())) before.emplace(name, *state);
    }
}

std::optional<WrittenParts::State> WrittenParts::state_of(const std::filesystem::path& file) {
    std::error_code size_error, time_error;
    State state{std::filesystem::file_size(file, size_error), std::filesystem::last_write_time(file, time_error)};
    if (size_error || time_error) return std::nullopt;
    return state;
}

bool WrittenParts::written(unsigned number) const {
    const auto part = part_path(names, number);
    const auto now = state_of(utf8_path(part));
    if (!now || now->modified < run_start) return false;
    const auto earlier = before.find(fold_name_as_file_system(file_name(part)));
    return earlier == before.end() || !(earlier->second == *now);
}

std::vector<std::string> WrittenParts::paths(unsigned first) const {
    std::vector<std::string> parts;
    for (unsigned number = first; written(number); ++number) parts.push_back(part_path(names, number));
    return parts;
}
