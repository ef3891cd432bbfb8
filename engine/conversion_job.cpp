#include "engine/conversion_job.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/child_process.h"
#include "engine/ffmpeg_command.h"
#include "engine/output_names.h"
#include "engine/system_facts.h"

namespace {

std::filesystem::path utf8_path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_text(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Two spellings of one directory ("/v/../v", a symbolic link) must give the same
// key, or two conversions could write the same parts at once.
std::string output_key(const OutputNames& names) {
    const auto directory = utf8_path(names.directory.empty() ? "." : names.directory);
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(directory, error);
    if (error) canonical = std::filesystem::absolute(directory, error);
    return utf8_text(canonical / utf8_path(names.name));
}

}  // namespace

void convert_video(const std::string& ffmpeg_path, const std::string& file_path, OutputGuard& guard) {
    const auto names = output_names(file_path);
    const auto claim = guard.claim(output_key(names));
    // Tested after the wait, so a source deleted meanwhile never reaches FFmpeg.
    if (!path_exists(file_path)) throw std::runtime_error("Dropped file was not found: " + file_path);
    run_program(ffmpeg_arguments(ffmpeg_path, file_path, names.output_pattern));
}
