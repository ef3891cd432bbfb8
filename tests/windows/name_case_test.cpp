// Letter case as NTFS folds it, in scripts the portable table leaves alone:
// the folded names agree with the system's own opinion of which names are one
// file.

#include <gtest/gtest.h>

#include <string>

#include "engine/files/name_case.h"
#include "windows/windows_test_support.h"

namespace {

using namespace test_support;

const struct {
    const char* script;
    std::string a, b;
    bool one_file;
} pairs[] = {
    {"Armenian", "տեսանյութ", "ՏԵՍԱՆՅՈՒԹ", true},
    {"Georgian Nuskhuri and Asomtavruli", "ⴀⴁⴂ", "ႠႡႢ", true},
    {"full-width Latin", "ｃｌｉｐ", "ＣＬＩＰ", true},
    {"Latin Extended-B", "ƀƃƅƈǆǉǌǝȁȣ", "ɃƂƄƇǄǇǊƎȀȢ", true},
    {"Cyrillic", "клип", "КЛИП", true},
    {"full-width against plain", "ｃｌｉｐ", "CLIP", false},
    {"sharp s against SS", "straße", "STRASSE", false},
    {"Armenian, other letters", "ա", "Բ", false},
};

// Each pair as files too: one name made, the other looked up.
TEST(NameCaseOnWindows, FoldsEveryScriptAsTheFileSystemDoes) {
    TempDirectory dir;
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair.script);
        const bool folded_alike = fold_name_as_file_system(pair.a) == fold_name_as_file_system(pair.b);
        EXPECT_EQ(folded_alike, pair.one_file) << pair.a << " / " << pair.b;
        const auto made = dir / (pair.a + ".mp4");
        write_file(made, "x");
        EXPECT_EQ(fs::exists(dir / (pair.b + ".mp4")), folded_alike)
            << "the file system disagrees: " << pair.a << " / " << pair.b;
        fs::remove(made);
    }
}

}  // namespace
