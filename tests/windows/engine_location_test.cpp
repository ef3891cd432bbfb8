// Where the engine comes from on Windows: "ffmpeg.exe" beside the program in a
// packaged build, otherwise the first "ffmpeg.exe" on a ";"-separated PATH.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/ffmpeg/engine_location.h"
#include "engine/files/lexical_path.h"
#include "engine/files/system_facts.h"
#include "engine/process/child_process.h"
#include "windows/windows_test_support.h"

namespace {

using namespace test_support;

std::string failure_of(std::string (*step)()) {
    try {
        return "no failure but " + step();
    } catch (const std::runtime_error& failure) {
        return failure.what();
    }
}

// The test program itself stands for the packaged program: the stand-in engine
// is built beside it under the packaged engine's name.
TEST(ResolveFfmpegPath, APackagedBuildFindsTheEngineBesideTheRunningProgram) {
    const EngineSources sources{true, parent_directory(running_executable_path()),
                                []() -> std::string { throw std::runtime_error("the locator was asked"); }};
    const auto engine = resolve_ffmpeg_path(sources);
    EXPECT_EQ(utf8_path(engine), stand_in_engine());

    TempDirectory dir;
    ScopedEnvironment record("STAND_IN_RECORD", utf8_text(dir / "record"));
    ASSERT_TRUE(run_program({engine, "-version"}).succeeded());
    EXPECT_TRUE(read_arrival(dir / "record")) << "what was found did not run";
}

TEST(PrepareEngine, TakesTheFirstFfmpegExeOnThePathSkippingEmptyEntriesAndDirectories) {
    TempDirectory dir;
    const auto not_a_file = dir / "is directory";
    fs::create_directories(not_a_file / "ffmpeg.exe");
    const auto first = dir / "première";
    const auto second = dir / "second";
    for (const auto& bin : {first, second}) {
        fs::create_directory(bin);
        fs::copy_file(stand_in_engine(), bin / "ffmpeg.exe");
    }
    ScopedEnvironment path("PATH", ";" + utf8_text(dir / "missing") + ";;" + utf8_text(not_a_file) + ";" +
                                       utf8_text(first) + ";" + utf8_text(second));
    EXPECT_EQ(prepare_engine(), utf8_text(first / "ffmpeg.exe"));
}

// A directory of PATH whose name is no Unicode (a lone surrogate) is passed
// over: the engine in the next one is still found.
TEST(PrepareEngine, PassesOverAPathEntryThatIsNotUnicode) {
    TempDirectory dir;
    const auto bin = dir / "bin";
    fs::create_directory(bin);
    fs::copy_file(stand_in_engine(), bin / "ffmpeg.exe");
    const std::wstring broken = std::wstring(L"C:\\bad") + wchar_t(0xD800) + L"dir";
    std::wstring old(32767, L'\0');
    old.resize(GetEnvironmentVariableW(L"PATH", old.data(), static_cast<DWORD>(old.size())));
    SetEnvironmentVariableW(L"PATH", (broken + L";" + bin.wstring()).c_str());
    std::string found;
    try {
        found = prepare_engine();
    } catch (const std::runtime_error& error) {
        found = error.what();
    }
    SetEnvironmentVariableW(L"PATH", old.c_str());
    EXPECT_EQ(found, utf8_text(bin / "ffmpeg.exe"));
}

TEST(PrepareEngine, NamesWhereItLookedWhenNothingIsFound) {
    TempDirectory dir;
    ScopedEnvironment path("PATH", utf8_text(dir.path()));
    EXPECT_EQ(failure_of(prepare_engine), "ffmpeg.exe was not found in PATH");
}

}  // namespace
