/*
 * Checks what plan_conversion decides from a record of earlier parts, the source as it is now, the
 * output names and the arguments version. RecordedSet writes three small part files and a record
 * that matches them; each case then changes the record, a file or the source, and states the kind
 * of plan and the first part to make. The record keeps its own copy of the source's identity, so
 * changing one side makes the two differ.
 */
#include "engine/record/conversion_plan.h"

#include <gtest/gtest.h>

#include <functional>

#include "helpers/test_support.h"

namespace {

using namespace test_support;
using Kind = ConversionPlan::Kind;

// The smallest file that reads as a whole MP4, padded to tell parts apart.
std::string whole_mp4(std::size_t padding) {
    // The explicit length keeps the zero bytes, at which a plain literal would end. The first
    // piece stops after \x10 because the f of ftyp would otherwise be read as a further hex digit.
    std::string file(
        "\0\0\0\x10"
        "ftypisom\0\0\x02\0"
        "\0\0\0\x08"
        "moov",
        24);
    // Only the lowest byte of the four-byte size is filled, so padding may be 247 at most. Padding
    // 10 gives an 18-byte box and a 42-byte file.
    const auto size = static_cast<unsigned char>(8 + padding);
    return file + std::string("\0\0\0", 3) + static_cast<char>(size) + "free" + std::string(padding, 'p');
}

// Three parts of a 2,000 s source as a run recorded them, the last closed at
// the end of the source.
struct RecordedSet {
    TempDirectory dir;
    OutputNames names = output_names((dir / "talk.mov").string());
    SourceIdentity source{{1000, 5}, "device 1 inode 2"};
    PartsRecord record;

    RecordedSet() {
        record = {7, source, part_path(names, 0), true, {}};
        const double ends[] = {902, 1802, 2002};
        for (unsigned i = 0; i < 3; ++i) {
            const auto path = part_path(names, i);
            write_file(utf8_path(path), whole_mp4(10 + i));
            record.parts.push_back({i, i == 0 ? 0 : ends[i - 1], ends[i], *file_state(path), true});
        }
    }
    fs::path part(unsigned number) const { return utf8_path(part_path(names, number)); }
};

TEST(ConversionPlan, KeepsOnlyPartsExactlyAsRecordedAndFullFromTheFirstOn) {
    const struct {
        const char* what;
        std::function<void(RecordedSet&)> change;
        Kind kind;
        unsigned first;
    } cases[] = {
        {"all there, finished", [](RecordedSet&) {}, Kind::already_converted, 3},
        // The source's last part, shorter than a part, is made again.
        {"all there, not finished", [](RecordedSet& s) { s.record.finished = false; }, Kind::go_on, 2},
        {"the last closed by a stop",
         [](RecordedSet& s) {
             s.record.finished = false;
             s.record.parts[2].full = false;
         },
         Kind::go_on, 2},
        {"part 001 closed by a stop, 002 recorded after it",
         [](RecordedSet& s) {
             s.record.finished = false;
             // Part 002 is still as recorded, but the kept parts must run unbroken from part 000,
             // so it goes too.
             s.record.parts[1].full = false;
         },
         Kind::go_on, 1},
        {"part 001 shorter than a part",
         [](RecordedSet& s) {
             s.record.finished = false;
             // From 902 to 1799 is 897 s instead of 900, which outweighs the part still being
             // marked full.
             s.record.parts[1].end = 1799;
         },
         Kind::go_on, 1},
        {"part 002 gone", [](RecordedSet& s) { fs::remove(s.part(2)); }, Kind::go_on, 2},
        {"part 001 of another size", [](RecordedSet& s) { write_file(s.part(1), whole_mp4(40)); }, Kind::go_on, 1},
        {"part 001 of another time",
         [](RecordedSet& s) { fs::last_write_time(s.part(1), fs::last_write_time(s.part(1)) - std::chrono::hours(1)); },
         Kind::go_on, 1},
        {"part 000 not whole, its size and time as recorded",
         [](RecordedSet& s) {
             const auto written = fs::last_write_time(s.part(0));
             auto bytes = read_file(s.part(0));
             bytes[11] = '\x7f';  // the first box's size
             // The first box now claims 127 bytes in a file of 42.
             bytes[3] = '\x7f';
             write_file(s.part(0), bytes);
             // The rewrite moved the time; with it put back, only the contents can give the part
             // away.
             fs::last_write_time(s.part(0), written);
         },
         Kind::from_zero, 0},
        {"part 000 gone", [](RecordedSet& s) { fs::remove(s.part(0)); }, Kind::from_zero, 0},
        {"the source changed", [](RecordedSet& s) { s.source.state.modified += 1; }, Kind::from_zero, 0},
        {"another file at the source's name", [](RecordedSet& s) { s.source.file = "device 1 inode 3"; },
         Kind::from_zero, 0},
        {"other arguments", [](RecordedSet& s) { s.record.arguments_version = 6; }, Kind::from_zero, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        RecordedSet set;
        test.change(set);
        const auto plan = plan_conversion(set.record, set.source, set.names, 7);
        EXPECT_EQ(plan.kind, test.kind);
        EXPECT_EQ(plan.run.first, test.first);
        EXPECT_EQ(plan.kept.size(), test.first);
        // The start is a multiple of 900, not the recorded end: with two parts kept it is 1800,
        // though part 001 ends at 1802.
        EXPECT_EQ(plan.run.start_seconds(), 900.0 * test.first);
    }
    RecordedSet set;
    EXPECT_EQ(plan_conversion(std::nullopt, set.source, set.names, 7).kind, Kind::from_zero);
    EXPECT_EQ(plan_conversion(set.record, std::nullopt, set.names, 7).kind, Kind::from_zero);
}

}  // namespace
