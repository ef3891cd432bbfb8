#pragma once

#include <functional>
#include <string>
#include <vector>

// Where the engine may come from; the parameterless resolve_ffmpeg_path fills it
// in for this run, tests fill it in themselves.
struct EngineSources {
    bool packaged = false;                 // a packaged build ships "ffmpeg.exe" with itself
    std::string program_directory;         // the running program's, where a packaged build keeps its files
    std::function<std::string()> locator;  // an FFmpeg path, or throws with a message
};

// The packaged "ffmpeg.exe" when it exists (only existence is tested), otherwise
// what the locator returns. The locator's failure passes out unchanged.
std::string resolve_ffmpeg_path(const EngineSources& sources);
std::string resolve_ffmpeg_path();

// The first executable `program` in the PATH-style list (empty entries skipped),
// then in the fallback directories. Throws, naming where it looked, when none is.
std::string locate_program(const std::string& program, const std::string& search_path,
                           const std::vector<std::string>& fallback_directories);

// The FFmpeg locator of this run: PATH, then well_known_directories, which
// matter because desktop launchers often start programs with a short PATH.
std::string locate_ffmpeg();

// The usual install directories of FFmpeg, in the order they are searched
// after PATH; none on Windows.
const std::vector<std::string>& well_known_directories();

// resolve_ffmpeg_path, then makes sure the owner may execute the engine and that
// the system can start it where it is. Throws with the message the status bar
// shows when a step fails.
std::string prepare_engine();
