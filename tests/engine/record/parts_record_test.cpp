/*
 * Checks the two texts that tell of parts already made. A PartsRecord is written by record_text
 * and must come back equal through parse_record, which refuses the whole text when it is cut or
 * altered. The list read by listed_parts is treated more leniently: the lines before the first
 * unreadable one still count.
 */
#include "engine/record/parts_record.h"

#include <gtest/gtest.h>

#include "engine/record/part_list.h"

namespace {

PartsRecord a_record() {
    PartsRecord record;
    record.arguments_version = 2;
    record.source = {{123456789, -42}, "device 2049 inode 77"};
    // The percent sign, space, line feed and carriage return would upset a format of lines and
    // fields unless the path is escaped.
    record.first_part = "/home/u/100% odd\nname\r_part000.mp4";
    record.finished = false;
    // The time has 19 digits, more than a double can hold exactly, so it must be read as an
    // integer. 1802.5 is exact in binary and can be compared for equality.
    record.parts = {{0, 0, 902, {5000, 1700000000123456789}, true}, {1, 902, 1802.5, {4000, 17}, false}};
    return record;
}

void expect_same(const PartsRecord& read, const PartsRecord& written) {
    EXPECT_EQ(read.arguments_version, written.arguments_version);
    EXPECT_EQ(read.source, written.source);
    EXPECT_EQ(read.first_part, written.first_part);
    EXPECT_EQ(read.finished, written.finished);
    // Stops here on a mismatch, since the loop indexes both lists by the length of one.
    ASSERT_EQ(read.parts.size(), written.parts.size());
    for (std::size_t i = 0; i < read.parts.size(); ++i) {
        EXPECT_EQ(read.parts[i].number, written.parts[i].number);
        EXPECT_EQ(read.parts[i].start, written.parts[i].start);
        EXPECT_EQ(read.parts[i].end, written.parts[i].end);
        EXPECT_EQ(read.parts[i].file, written.parts[i].file);
        EXPECT_EQ(read.parts[i].full, written.parts[i].full);
    }
}

TEST(PartsRecord, ReadsBackAsWrittenAndEveryCutOrAlterationOfItReadsAsNone) {
    auto record = a_record();
    const auto text = record_text(record);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    const auto read = parse_record(text);
    ASSERT_TRUE(read);
    expect_same(*read, record);
    // Only the record changes from here; text still holds the unfinished one with two parts, which
    // the cuts and alterations below need.
    record.finished = true;
    record.parts.clear();
    const auto empty = parse_record(record_text(record));
    ASSERT_TRUE(empty);
    expect_same(*empty, record);

    // A record cut anywhere, as a torn write would leave it, is none: in the
    // middle of a part's line too.
    const auto part_line = text.find("\npart 1 ");
    ASSERT_NE(part_line, std::string::npos);
    // The searched text is 8 characters long, so this cut leaves a single character of what
    // follows the part's number.
    EXPECT_FALSE(parse_record(text.substr(0, part_line + 9)));
    for (std::size_t size = 0; size < text.size(); ++size)
        EXPECT_FALSE(parse_record(text.substr(0, size))) << "cut at " << size << ":\n" << text.substr(0, size);
    const struct {
        std::string from, to;
    } alterations[] = {
        {"part 1 ", "part 2 "},                       // a gap in the numbers
        {"record 1\n", "record 2\n"},                 // another layout
        {"finished 0", "finished 2"}, {"%25", "%2"},  // an escape cut short
        {"\nend\n", "\nend\nmore\n"}, {"arguments 2", "arguments two"},
    };
    for (const auto& change : alterations) {
        auto altered = text;
        const auto at = altered.find(change.from);
        // Shows that the case still matches the written layout; otherwise there would be nothing
        // to alter.
        ASSERT_NE(at, std::string::npos) << change.from;
        altered.replace(at, change.from.size(), change.to);
        EXPECT_FALSE(parse_record(altered)) << change.from << " -> " << change.to;
    }
}

TEST(PartList, TakesTheTimesOfEachWholeLineAndStopsAtOneItCannotRead) {
    const struct {
        const char* list;
        std::vector<std::pair<double, double>> parts;
    } cases[] = {
        {"", {}},
        {"a_part000.mp4,0.000000,902.000000\n", {{0, 902}}},
        {"a_part000.mp4,0.000000,902.000000\na_part001.mp4,902.0", {{0, 902}}},  // still being written
        {"a_part000.mp4,0.000000,902.000000\r\n\"b,c\"\"_part001.mp4\",902.000000,1802.000000\n",
         {{0, 902}, {902, 1802}}},
        {"a_part000.mp4,0.0,x\na_part001.mp4,902.0,1802.0\n", {}},
        {"no times\na_part001.mp4,902.0,1802.0\n", {}},
        {"a_part000.mp4,0.0,inf\n", {}},
    };
    for (const auto& test : cases) {
        std::vector<std::pair<double, double>> parts;
        // A last line with no line break yet adds nothing, and a good line after a bad one is not
        // reached.
        for (const auto& part : listed_parts(test.list)) parts.emplace_back(part.start, part.end);
        EXPECT_EQ(parts, test.parts) << test.list;
    }
}

}  // namespace
