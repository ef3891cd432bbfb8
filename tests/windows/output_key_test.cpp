// The parts' folder by its identity on Windows: every spelling that Windows
// opens as one folder gives one key.

#include "engine/parts/output_key.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/text_windows.h"
#include "engine/parts/output_names.h"
#include "windows/windows_test_support.h"

namespace {

using namespace test_support;

OutputKey key_of(const std::string& source) {
    return output_key(output_names(source));
}

// On success GetShortPathNameW returns the length without the closing null, so the resize trims
// the buffer to the text alone; on failure it returns 0, which leaves the buffer empty and leads
// to the throw.
std::string short_name(const fs::path& path) {
    std::wstring buffer(32768, L'\0');
    buffer.resize(GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size())));
    if (buffer.empty()) throw std::runtime_error("no short name for " + utf8_text(path) + ": " + last_error_message());
    return from_wide(buffer);
}

// Changes ASCII letters only: the bytes of other UTF-8 characters lie outside a to z and pass
// through.
std::string in_capitals(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string with_forward_slashes(std::string text) {
    for (auto& c : text)
        if (c == '\\') c = '/';
    return text;
}

TEST(OutputKey, EverySpellingOfAFolderGivesTheFoldersKey) {
    TempDirectory root;
    const auto folder = root / "Long Folder Name";
    fs::create_directory(folder);
    fs::create_directory(root / "other");
    const auto spelt = utf8_text(folder);
    const auto short_spelling = short_name(folder);
    // A volume that keeps no 8.3 names gives the long name back, and the short-name rows below
    // would then compare a spelling with itself.
    ASSERT_NE(short_spelling, spelt);
    // Whether a and b must share a key. The extension does not count, so clip.mov and CLIP.mp4
    // match, while clip and clip2 in one folder do not.
    const struct {
        std::string a, b;
        bool one;
    } cases[] = {
        {spelt + "\\clip.mov", in_capitals(spelt) + "\\CLIP.mp4", true},
        {spelt + "\\clip.mov", short_spelling + "\\clip.mp4", true},
        {spelt + "\\clip.mov", with_forward_slashes(spelt) + "/clip.mp4", true},
        {spelt + "\\clip.mov", utf8_text(root / "other") + "\\..\\Long Folder Name\\clip.mp4", true},
        {spelt + "\\clip.mov", utf8_text(root / "other") + "\\clip.mov", false},
        {spelt + "\\clip.mov", short_spelling + "\\clip2.mov", false},
    };
    for (const auto& c : cases) EXPECT_EQ(key_of(c.a) == key_of(c.b), c.one) << c.a << " / " << c.b;
    // rfind from position 0 yields 0 only when the text starts with the prefix.
    EXPECT_EQ(key_of(spelt + "\\clip.mov").folder.rfind("volume ", 0), 0u) << "the folder was taken by its path";
}

}  // namespace
