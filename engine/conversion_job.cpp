#include "engine/conversion_job.h"

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/child_process.h"
#include "engine/ffmpeg_command.h"
#include "engine/mp4_check.h"
#include "engine/output_names.h"
#include "engine/system_facts.h"
#include "engine/utf8_path.h"

namespace {

// Two spellings of one directory ("/v/../v", a symbolic link) must give the same
// key, or two conversions could write the same parts at once.
std::string output_key(const OutputNames& names) {
    const auto directory = utf8_path(names.directory.empty() ? "." : names.directory);
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(directory, error);
    if (error) canonical = std::filesystem::absolute(directory, error);
    return utf8_text(canonical / utf8_path(names.name));
}

// FFmpeg 5.1 ends with status 0 when its trailer does not fit on the disk, and
// knows nothing of a folder removed while it writes. So a success is only taken
// as one when the parts are there and whole. Parts this run did not write, left
// by an earlier and longer run of the same source, end the walk.
void check_parts(const OutputNames& names, std::filesystem::file_time_type run_start, const std::string& last_lines) {
    unsigned number = 0;
    for (;; ++number) {
        const auto part = part_path(names, number);
        std::error_code error;
        const auto written = std::filesystem::last_write_time(utf8_path(part), error);
        if (error || written < run_start) break;
        if (const auto defect = mp4_defect(part); !defect.empty()) {
            std::string text = "The part " + part;
            text.append(" is not whole: ").append(defect).append(".");
            throw std::runtime_error(with_last_lines(std::move(text), last_lines));
        }
    }
    if (number == 0)
        throw std::runtime_error(with_last_lines(
            "FFmpeg ended as if it had succeeded, but did not write " + part_path(names, 0) + ".", last_lines));
}

}  // namespace

void convert_video(const std::string& ffmpeg_path, const std::string& file_path, OutputGuard& guard,
                   const StartedHandler& on_started, const OutputHandler& on_output) {
    const auto names = output_names(file_path);
    const auto claim = guard.claim(output_key(names));
    // Tested after the wait, so a source deleted meanwhile never reaches FFmpeg.
    if (!path_exists(file_path)) throw std::runtime_error("Dropped file was not found: " + file_path);
    // File times may be coarser than the clock (two seconds on FAT), so a part
    // written at once could seem older than the run's start.
    const auto run_start = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2);
    const auto last_lines =
        run_program(ffmpeg_arguments(ffmpeg_path, file_path, names.output_pattern), on_started, on_output);
    check_parts(names, run_start, last_lines);
}
