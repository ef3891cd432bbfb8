// join_windows_command_line on arbitrary argument vectors (NUL-separated in the
// input): the C runtime must read back exactly the arguments given.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/process/windows_command_line.h"
#include "fuzz/fuzz_check.h"
#include "helpers/c_runtime_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> argv;
    for (std::size_t start = 0;;) {
        const auto end = std::min(input.find('\0', start), input.size());
        argv.emplace_back(input.substr(start, end - start));
        if (end == input.size()) break;
        start = end + 1;
    }
    // A Windows file name cannot hold a quote, and the program name has no escapes for one.
    std::erase(argv[0], '"');

    FUZZ_CHECK(test_support::parse_like_c_runtime(join_windows_command_line(argv)) == argv);
    return 0;
}
