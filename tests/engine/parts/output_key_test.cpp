#include "engine/parts/output_key.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/parts/output_names.h"
#include "helpers/test_support.h"

namespace {

using namespace test_support;

OutputKey key_of(const fs::path& source) {
    return output_key(output_names(utf8_text(source)));
}

struct SpellingCase {
    std::string a, b;  // sources, relative to the test's folder
    bool one;          // whether their parts are one set of files somewhere
};

void expect_keys(const fs::path& folder, const std::vector<SpellingCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(key_of(folder / utf8_path(c.a)) == key_of(folder / utf8_path(c.b)), c.one) << c.a << " / " << c.b;
}

TEST(OutputKey, SourcesWritingTheSamePartsShareAKeyAndNoOthers) {
    TempDirectory dir;
    fs::create_directory(dir / "videos");
    fs::create_directory(dir / "other");
    expect_keys(dir.path(), {
                                {"videos/clip.mov", "videos/clip.mp4", true},
                                // One file where letter case is ignored, as on a card.
                                {"videos/CLIP.mov", "videos/clip.mp4", true},
                                {"videos/\xC3\x89t\xC3\xA9.mov", "videos/\xC3\x89T\xC3\x89.mkv", true},
                                {"other/../videos/clip.mov", "videos/clip.mp4", true},
                                {"videos/./clip.mov", "videos//clip.mp4", true},
                                {"videos/clip1.mov", "videos/clip2.mov", false},
                                {"videos/clip.mov", "other/clip.mov", false},
                                {"videos/clip.mov", "videos/clip.old.mov", false},
                                // Folders that do not exist are taken by their path.
                                {"missing/clip.mov", "missing/CLIP.mp4", true},
                                {"missing/x/../clip.mov", "missing/clip.mp4", true},
                                {"missing/clip.mov", "videos/clip.mov", false},
                                {"missing/clip.mov", "missing2/clip.mov", false},
                            });
}

TEST(OutputKey, ARelativeSourceMeetsItsAbsoluteSpelling) {
    TempDirectory dir;
    fs::create_directory(dir / "videos");
    const ScopedWorkingDirectory inside(dir / "videos");
    EXPECT_EQ(key_of("clip.mov"), key_of(dir / "videos/clip.mp4"));
    EXPECT_EQ(key_of("missing/clip.mov"), key_of(dir / "videos/missing/clip.mp4"));
    EXPECT_NE(key_of("clip.mov"), key_of(dir / "clip.mp4"));
}

#ifndef _WIN32
TEST(OutputKey, ASymbolicLinkToTheFolderGivesTheFoldersKey) {
    TempDirectory dir;
    fs::create_directory(dir / "videos");
    fs::create_directory_symlink("videos", dir / "link");
    fs::create_directory_symlink("../videos", dir / "videos/self");
    expect_keys(dir.path(), {
                                {"link/clip.mov", "videos/clip.mp4", true},
                                {"link/CLIP.mov", "videos/self/self/clip.mp4", true},
                                {"link/clip.mov", "link/other.mp4", false},
                            });
}
#endif

}  // namespace
