#include "engine/parts/mp4_check.h"

#include <gtest/gtest.h>

#include <string>

#include "helpers/test_support.h"

namespace {

using namespace test_support;

std::string box(const std::string& type, const std::string& content) {
    const auto size = static_cast<unsigned>(content.size() + 8);
    std::string header = {static_cast<char>(size >> 24), static_cast<char>(size >> 16 & 0xFF),
                          static_cast<char>(size >> 8 & 0xFF), static_cast<char>(size & 0xFF)};
    return header + type + content;
}

// A box whose size is written in the 64-bit form.
std::string large_box(const std::string& type, const std::string& content) {
    const auto size = content.size() + 16;
    std::string header = std::string("\0\0\0\1", 4) + type;
    for (int shift = 56; shift >= 0; shift -= 8) header += static_cast<char>(size >> shift & 0xFF);
    return header + content;
}

const std::string ftyp = box("ftyp", std::string("isom\0\0\2\0", 8)), free_box = box("free", "");
const std::string mdat = box("mdat", std::string(300, 'v')), moov = box("moov", box("mvhd", std::string(100, 'h')));

TEST(Mp4Check, AFileIsWholeWhenItsBoxesAddUpAndOneIsTheMovieBox) {
    const struct {
        const char* what;
        std::string content, defect;
    } cases[] = {
        {"as FFmpeg writes it", ftyp + free_box + mdat + moov, ""},
        {"movie box first", ftyp + moov + mdat, ""},
        {"a 64-bit size", ftyp + large_box("mdat", std::string(40, 'v')) + moov, ""},
        {"a last box that runs to the end", ftyp + mdat + std::string("\0\0\0\0moov", 8) + "rest", ""},
        {"empty", "", "it is empty"},
        {"cut inside the media data", ftyp + free_box + mdat.substr(0, 100),
         "it ends inside a box: the box at byte 24 needs 308 bytes, 100 are left"},
        {"the trailer missing", ftyp + free_box + mdat, "it has no movie box (moov), which is written last"},
        {"the trailer cut short", ftyp + free_box + mdat + moov.substr(0, 50),
         "it ends inside a box: the box at byte 332 needs 116 bytes, 50 are left"},
        {"bytes after the last box", ftyp + mdat + moov + "abc", "it ends inside a box header at byte 440"},
        {"a 64-bit size cut short", ftyp + moov + std::string("\0\0\0\1mdat\0\0", 10),
         "it ends inside a box header at byte 132"},
        {"a box smaller than its header", ftyp + std::string("\0\0\0\4moov", 8) + moov,
         "a box at byte 16 has an impossible size"},
        {"two movie boxes", ftyp + moov + mdat + moov, "it has 2 movie boxes (moov)"},
        {"text", "just text, not a video\n",
         "it ends inside a box: the box at byte 0 needs 1786082164 bytes, 23 are left"},
    };
    TempDirectory dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(dir / "part.mp4", c.content);
        EXPECT_EQ(mp4_defect((dir / "part.mp4").string()), c.defect);
    }
}

TEST(Mp4Check, AMissingFileCannotBeRead) {
    TempDirectory dir;
    EXPECT_EQ(mp4_defect((dir / "gone.mp4").string()).rfind("it cannot be read (", 0), 0u);
}

}  // namespace
