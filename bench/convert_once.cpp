// Converts one source the way a dropped file is converted (engine location,
// output names, output guard, argument vector, child process), for timing.

#include <cstdio>
#include <exception>

#include "app/outcome_text.h"
#include "engine/conversion_job.h"
#include "engine/ffmpeg/engine_location.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: convert_once SOURCE\n");
        return 2;
    }
    try {
        OutputGuard guard;
        const auto outcome = convert_video(prepare_engine(), argv[1], guard);
        if (!outcome.succeeded()) {
            std::fprintf(stderr, "%s\n", outcome_box(outcome).text.c_str());
            return 1;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "Failed: %s\n", failure.what());
        return 1;
    }
    return 0;
}
