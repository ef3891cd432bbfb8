#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/parts/output_names.h"

// Which of a conversion's parts its own run of FFmpeg wrote. Made just before
// FFmpeg starts, it notes the time and every file already in the parts' folder
// whose name could be one of the parts, with its size and modification time. A
// part counts as written by the run when it was modified since the run's start
// and is not as it was before: a part left by an earlier run, however recent,
// is never taken for this run's.
class WrittenParts {
public:
    explicit WrittenParts(OutputNames names);

    // Whether the run wrote the part with this number.
    bool written(unsigned number) const;

    // The paths of the parts the run wrote, from part first up to the first it
    // did not write.
    std::vector<std::string> paths(unsigned first = 0) const;

private:
    struct State {
        std::uintmax_t size;
        std::filesystem::file_time_type modified;
        bool operator==(const State&) const = default;
    };
    static std::optional<State> state_of(const std::filesystem::path& file);

    OutputNames names;
    std::filesystem::file_time_type run_start;
    std::map<std::string, State> before;  // by the file's name, its letter case folded
};
