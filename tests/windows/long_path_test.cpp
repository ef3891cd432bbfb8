// Paths past the old limit of 260 characters: an engine in a folder that deep
// is found, and started or refused in plain words; one is started from a
// working directory that deep; a source that deep is converted beside itself.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/conversion_job.h"
#include "engine/ffmpeg/engine_location.h"
#include "engine/files/long_path_windows.h"
#include "engine/files/system_facts.h"
#include "engine/process/child_process.h"
#include "windows/windows_test_support.h"

namespace {

using namespace test_support;

// A folder under base whose path is at least length characters long, made of
// folders of about 70 characters (the test's own calls use the "\\?\" form).
std::string deep_folder(const fs::path& base, std::size_t length) {
    std::wstring path = base.wstring();
    for (int i = 0; path.size() < length; ++i) {
        path += L"\\" + std::to_wstring(i) + L" dossier très profond, Ordner ganz tief 深い フォルダ_____________";
        if (!CreateDirectoryW((L"\\\\?\\" + path).c_str(), nullptr))
            throw std::runtime_error("cannot make a deep folder: " + last_error_message());
    }
    return utf8_text(fs::path(path));
}

void copy_into(const fs::path& from, const std::string& to) {
    if (!CopyFileW(from.c_str(), (L"\\\\?\\" + to_wide(to)).c_str(), FALSE))
        throw std::runtime_error("cannot copy " + utf8_text(from) + ": " + last_error_message());
}

bool exists_deep(const std::string& path) {
    return GetFileAttributesW((L"\\\\?\\" + to_wide(path)).c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(LongPaths, TheSystemFormIsTheUsualOneUpToTheLimitAndTheLongFormPastIt) {
    const std::string deep = "C:\\" + std::string(300, 'x');
    const struct {
        std::string path;
        std::wstring system;
    } cases[] = {
        {"C:\\videos\\clip.mkv", L"C:\\videos\\clip.mkv"},
        {"C:/videos/clip.mkv", L"C:/videos/clip.mkv"},
        {deep, L"\\\\?\\" + to_wide(deep)},
        {"C:/" + std::string(300, 'x') + "/./y/../clip.mkv", L"\\\\?\\" + to_wide(deep) + L"\\clip.mkv"},
        {"\\\\server\\share\\" + std::string(300, 'x'),
         L"\\\\?\\UNC\\server\\share\\" + to_wide(std::string(300, 'x'))},
        {"\\\\?\\" + deep, L"\\\\?\\" + to_wide(deep)},
    };
    for (const auto& c : cases) EXPECT_EQ(system_path(c.path), c.system) << c.path;

    const struct {
        std::wstring given, usual;
    } prefixed[] = {
        {L"\\\\?\\C:\\x\\quenfold.exe", L"C:\\x\\quenfold.exe"},
        {L"\\\\?\\UNC\\srv\\share\\quenfold.exe", L"\\\\srv\\share\\quenfold.exe"},
        {L"C:\\x\\quenfold.exe", L"C:\\x\\quenfold.exe"},
        {L"\\\\?\\Volume{0}\\quenfold.exe", L"\\\\?\\Volume{0}\\quenfold.exe"},  // has no usual form
    };
    for (const auto& c : prefixed) EXPECT_EQ(without_long_prefix(c.given), c.usual) << from_wide(c.given);
}

// Windows 10 starts a program by the long form of its path, wine 8 by none:
// either the engine prepared is one that starts, or preparing it says why not.
TEST(LongPaths, AnEngineInADeepFolderIsFoundAndEitherStartsOrIsRefusedInPlainWords) {
    TempDirectory dir;
    const auto folder = deep_folder(dir.path(), 300);
    const auto engine = folder + "\\ffmpeg.exe";
    copy_into(stand_in_engine(), engine);
    ASSERT_GT(engine.size(), 300U);

    const EngineSources sources{true, folder,
                                []() -> std::string { throw std::runtime_error("the locator was asked"); }};
    EXPECT_EQ(resolve_ffmpeg_path(sources), engine);
    EXPECT_EQ(locate_program("ffmpeg.exe", folder, {}), engine);

    ScopedEnvironment path("PATH", folder);
    std::string prepared, refusal;
    try {
        prepared = prepare_engine();
    } catch (const std::runtime_error& error) {
        refusal = error.what();
    }
    if (prepared.empty()) {
        EXPECT_EQ(refusal.rfind(engine + " cannot be started: its path of " + std::to_string(to_wide(engine).size()) +
                                    " characters is longer than the system starts programs by (",
                                0),
                  0U)
            << refusal;
        EXPECT_NE(refusal.find("move its folder to a shorter path"), std::string::npos) << refusal;
        return;
    }
    EXPECT_EQ(prepared, engine);
    ScopedEnvironment record("STAND_IN_RECORD", utf8_text(dir / "record"));
    std::string failure;
    try {
        run_program({engine, "-version"});
    } catch (const std::runtime_error& error) {
        failure = error.what();
    }
    EXPECT_EQ(failure, "");
    const auto arrival = read_arrival(dir / "record");
    ASSERT_TRUE(arrival) << "the engine did not run";
    EXPECT_EQ(arrival->runtime_argv.at(0), engine);
}

TEST(LongPaths, ASourceInADeepFolderIsConvertedBesideItself) {
    TempDirectory dir;
    const auto folder = deep_folder(dir.path(), 300);
    const auto source = folder + "\\talk.mkv";
    copy_into(stand_in_engine(), source);
    ScopedEnvironment touch("STAND_IN_TOUCH", "1");
    OutputGuard guard;
    std::string failure;
    try {
        convert_video(utf8_text(stand_in_engine()), source, guard);
    } catch (const std::runtime_error& error) {
        failure = error.what();
    }
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(exists_deep(folder + "\\talk_part000.mp4"));
}

// Explorer starts a program in its own folder, which the engine then inherits
// as its working directory.
TEST(LongPaths, TheEngineStartsFromADeepWorkingDirectory) {
    TempDirectory dir;
    const auto folder = deep_folder(dir.path(), 300);
    ScopedEnvironment record("STAND_IN_RECORD", utf8_text(dir / "record"));
    std::string failure;
    {
        ScopedWorkingDirectory cwd(utf8_path(folder));
        try {
            run_program({utf8_text(stand_in_engine()), "-version"});
        } catch (const std::runtime_error& error) {
            failure = error.what();
        }
    }
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(read_arrival(dir / "record")) << "the engine did not run";
}

}  // namespace
