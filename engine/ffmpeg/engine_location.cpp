/*
 * Finds the FFmpeg program to run and readies it for starting. prepare_engine resolves a path,
 * then passes it through two checks before handing it out. In a packaged build the engine beside
 * the running program wins if it exists; otherwise PATH is searched, then a fixed list of
 * directories. A search that finds nothing ends in an exception, not an empty path.
 */
#include "engine/ffmpeg/engine_location.h"

#include <stdexcept>

#include "engine/files/lexical_path.h"
#include "engine/files/system_facts.h"

namespace {

constexpr bool packaged_build = QUENFOLD_PACKAGED;

// The packaged engine has this name on every system, so one bundle layout serves all.
constexpr const char* packaged_engine_name = "ffmpeg.exe";

#ifdef _WIN32
constexpr const char* ffmpeg_program = "ffmpeg.exe";
#else
constexpr const char* ffmpeg_program = "ffmpeg";
#endif

std::vector<std::string> split_search_path(const std::string& search_path) {
    std::vector<std::string> entries;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = search_path.find(path_list_separator(), start);
        // For the last entry end is npos, so the length is huge and substr cuts it to what is
        // left. With ':' as separator, "/a::/b:" gives "/a" and "/b"; the final start equals the
        // size, which substr still accepts.
        const auto entry = search_path.substr(start, end - start);
        if (!entry.empty()) entries.push_back(entry);
        if (end == std::string::npos) return entries;
        start = end + 1;
    }
}

}  // namespace

const std::vector<std::string>& well_known_directories() {
#ifdef _WIN32
    static const std::vector<std::string> directories;
#else
    static const std::vector<std::string> directories = {
        "/usr/local/bin", "/usr/bin", "/opt/homebrew/bin", "/opt/local/bin", "/snap/bin",
    };
#endif
    return directories;
}

std::string resolve_ffmpeg_path(const EngineSources& sources) {
    if (sources.packaged) {
        auto candidate = join_path(sources.program_directory, packaged_engine_name);
        if (path_exists(candidate)) return candidate;
    }
    return sources.locator();
}

std::string resolve_ffmpeg_path() {
    // The locator is set in packaged builds too, as the fallback when the shipped engine is
    // absent.
    EngineSources sources{.packaged = packaged_build, .program_directory = {}, .locator = locate_ffmpeg};
    if (packaged_build) sources.program_directory = parent_directory(running_executable_path());
    return resolve_ffmpeg_path(sources);
}

std::string locate_program(const std::string& program, const std::string& search_path,
                           const std::vector<std::string>& fallback_directories) {
    // PATH entries stay in front, so a fallback directory counts only when PATH has no match.
    auto directories = split_search_path(search_path);
    directories.insert(directories.end(), fallback_directories.begin(), fallback_directories.end());
    for (const auto& directory : directories) {
        auto candidate = join_path(directory, program);
        if (is_executable_file(candidate)) return candidate;
    }
    std::string looked = "PATH";
    for (const auto& directory : fallback_directories) looked += ", " + directory;
    throw std::runtime_error(program + " was not found in " + looked);
}

std::string locate_ffmpeg() {
    return locate_program(ffmpeg_program, path_variable(), well_known_directories());
}

std::string prepare_engine() {
    auto path = resolve_ffmpeg_path();
    // A packaged engine was tested only for existence, so it may still lack execute permission
    // here.
    ensure_owner_executable(path);
    ensure_startable(path);
    return path;
}
