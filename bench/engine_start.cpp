// The time from the start of a conversion to its engine's start (output names,
// output key, the guards, the source's checks, the child's start), the part of
// a drop's way to FFmpeg that the conversion itself adds. The engine is
// /bin/true, so each round costs little more than that.
//   engine_start SOURCE [ROUNDS]   prints the median and the 90th percentile

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/conversion_job.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: engine_start SOURCE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::stoi(argv[2]) : 200;
    std::vector<double> microseconds;
    OutputGuard guard;
    for (int round = 0; round < rounds; ++round) {
        std::chrono::steady_clock::time_point started;
        const auto before = std::chrono::steady_clock::now();
        convert_video("/bin/true", argv[1], guard, [&](long long) { started = std::chrono::steady_clock::now(); });
        microseconds.push_back(std::chrono::duration<double, std::micro>(started - before).count());
    }
    std::sort(microseconds.begin(), microseconds.end());
    std::printf("engine start: median %.1f us, p90 %.1f us over %d rounds\n", microseconds[microseconds.size() / 2],
                microseconds[microseconds.size() * 9 / 10], rounds);
    return 0;
}
