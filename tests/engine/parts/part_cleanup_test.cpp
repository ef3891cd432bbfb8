#include "engine/parts/part_cleanup.h"

#include <gtest/gtest.h>

#include "helpers/test_support.h"

namespace {

using namespace test_support;

// Whole parts stay, broken ones go, and one that cannot be removed is named
// in neither list, so that no box claims it is gone.
TEST(PartCleanup, RemovesWhatIsNotAWholeMp4AndKeepsTheRest) {
    TempDirectory dir;
    const std::string whole(
        "\0\0\0\x10"
        "ftypisom\0\0\x02\0"
        "\0\0\0\x08"
        "moov",
        24);
    write_file(dir / "a_part000.mp4", whole);
    write_file(dir / "a_part001.mp4", whole.substr(0, 20));
    write_file(dir / "a_part002.mp4", "");
    fs::create_directories(dir / "a_part003.mp4/inside");
    const auto part = [&](int number) { return (dir / ("a_part00" + std::to_string(number) + ".mp4")).string(); };

    const auto cleanup = remove_unfinished_parts({part(0), part(1), part(2), part(3)});
    EXPECT_EQ(cleanup.kept, std::vector<std::string>{part(0)});
    EXPECT_EQ(cleanup.removed, (std::vector<std::string>{part(1), part(2)}));
    EXPECT_EQ(read_file(part(0)), whole);
    EXPECT_FALSE(fs::exists(part(1)));
    EXPECT_FALSE(fs::exists(part(2)));
    EXPECT_TRUE(fs::exists(dir / "a_part003.mp4/inside"));
}

}  // namespace
