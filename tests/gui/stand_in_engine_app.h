#pragma once

// The program with the stand-in engine (tests/helpers/stand_in_engine.cpp) as its
// FFmpeg, found on its PATH.

#include <string>
#include <utility>
#include <vector>

#include "gui/app_session.h"
#include "helpers/test_support.h"

namespace test_support {

// A directory whose "ffmpeg" is the stand-in engine, for the program's PATH.
struct StandInEngineDirectory {
    TempDirectory bin;
    StandInEngineDirectory() { fs::create_symlink(STAND_IN_ENGINE_PATH, bin / "ffmpeg"); }
    std::string path() const { return bin.path().string(); }
};

// The program with the stand-in engine, whose runs are logged, one line each:
// start and end time, then the output pattern it was given.
struct StandInEngineApp {
    StandInEngineDirectory engine;
    TempDirectory work;
    fs::path log = work / "runs.log";
    AppSession app;

    // more: further variables for the engine, such as STAND_IN_STDERR_FROM_INPUT.
    explicit StandInEngineApp(int sleep_ms, const std::vector<std::pair<std::string, std::string>>& more = {})
        : app(options(sleep_ms, more)) {}

    std::vector<std::string> run_lines() const { return lines_of(log); }
    bool runs_finished(size_t count) {
        return wait_until([&] { return run_lines().size() >= count; });
    }
    std::string source(const std::string& name, const std::string& content = "source") {
        const auto path = work / name;
        write_file(path, content);
        return path.string();
    }

private:
    AppOptions options(int sleep_ms, const std::vector<std::pair<std::string, std::string>>& more) const {
        AppOptions result{{{"PATH", engine.path()},
                           {"STAND_IN_LOG", log.string()},
                           {"STAND_IN_SLEEP_MS", std::to_string(sleep_ms)},
                           {"STAND_IN_TOUCH", "1"}}};
        result.environment.insert(result.environment.end(), more.begin(), more.end());
        return result;
    }
};

}  // namespace test_support
