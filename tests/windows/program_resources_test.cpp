#include <gtest/gtest.h>
#include <windows.h>
#include <winver.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/files/text_windows.h"

// Reads quenfold.exe as Explorer and the program loader do, without running it:
// its icons, its version information and its manifest.
namespace {

// RT_ICON and RT_GROUP_ICON as the wide-character calls take them.
const wchar_t* const icon_image = MAKEINTRESOURCEW(3);
const wchar_t* const icon_group = MAKEINTRESOURCEW(14);
const wchar_t* const manifest_type = MAKEINTRESOURCEW(24);
const wchar_t* const process_manifest = MAKEINTRESOURCEW(1);

class ProgramImage {
public:
    ProgramImage()
        : module(LoadLibraryExW(to_wide(QUENFOLD_EXE_PATH).c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
        if (!module)
            throw std::runtime_error("cannot open " + std::string(QUENFOLD_EXE_PATH) + ": " + last_error_message());
    }
    ~ProgramImage() { FreeLibrary(module); }
    ProgramImage(const ProgramImage&) = delete;
    ProgramImage& operator=(const ProgramImage&) = delete;

    // The resource's bytes; empty when there is none.
    std::vector<unsigned char> resource(const wchar_t* type, const wchar_t* name) const {
        HRSRC found = FindResourceW(module, name, type);
        if (!found) return {};
        const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
        return {bytes, bytes + SizeofResource(module, found)};
    }

    // The names of the icon groups in the order the file holds them: Explorer
    // shows the first.
    std::vector<std::wstring> icon_groups() const {
        std::vector<std::wstring> names;
        EnumResourceNamesW(
            module, icon_group,
            [](HMODULE, LPCWSTR, LPWSTR name, LONG_PTR list) -> BOOL {
                reinterpret_cast<std::vector<std::wstring>*>(list)->push_back(
                    IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(name)) : name);
                return TRUE;
            },
            reinterpret_cast<LONG_PTR>(&names));
        return names;
    }

private:
    HMODULE module;
};

#pragma pack(push, 2)
struct GroupEntry {  // one image of an icon group, as resource compilers write it
    BYTE width, height, colors, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

template <typename T>
T read_at(const std::vector<unsigned char>& bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

TEST(ProgramResources, ExplorerShowsTheProgramsIconInEverySizeWindowsUses) {
    const ProgramImage program;
    // One icon group, which Tk's windows take too: Tk's own is left out.
    ASSERT_EQ(program.icon_groups(), std::vector<std::wstring>{L"TK"});

    const auto group = program.resource(icon_group, L"TK");
    ASSERT_GE(group.size(), 6U);
    const auto count = read_at<WORD>(group, 4);
    ASSERT_EQ(group.size(), 6 + count * sizeof(GroupEntry));
    std::map<int, WORD> images;  // side in pixels -> icon resource
    for (WORD i = 0; i < count; ++i) {
        const auto entry = read_at<GroupEntry>(group, 6 + i * sizeof(GroupEntry));
        EXPECT_EQ(entry.width, entry.height);
        EXPECT_EQ(entry.bit_count, 32);
        images[entry.width == 0 ? 256 : entry.width] = entry.id;
    }
    std::vector<int> sides;
    for (const auto& image : images) sides.push_back(image.first);
    EXPECT_EQ(sides, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 128, 256}));

    // The artwork's blue ground, a quarter of the way down the middle of the
    // 32-pixel image: a bottom-up BGRA bitmap behind its header.
    const auto small = program.resource(icon_image, MAKEINTRESOURCEW(images.at(32)));
    ASSERT_GE(small.size(), sizeof(BITMAPINFOHEADER) + 32 * 32 * 4);
    const auto header = read_at<BITMAPINFOHEADER>(small, 0);
    EXPECT_EQ(header.biWidth, 32);
    EXPECT_EQ(header.biBitCount, 32);
    const std::size_t row = 31 - 3;
    EXPECT_EQ(read_at<std::uint32_t>(small, header.biSize + (row * 32 + 16) * 4), 0xff24507aU);
    // The large one is kept as PNG, as Windows itself stores it.
    const auto large = program.resource(icon_image, MAKEINTRESOURCEW(images.at(256)));
    ASSERT_GE(large.size(), 8U);
    EXPECT_EQ(std::string(large.begin(), large.begin() + 8), "\x89PNG\r\n\x1a\n");
}

// The text under key in the first language and code page the file lists, as
// Explorer finds it.
std::string version_text(const std::vector<unsigned char>& info, const std::string& key) {
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return "(no translation)";
    char block[9];
    std::snprintf(block, sizeof block, "%04x%04x", static_cast<const WORD*>(value)[0],
                  static_cast<const WORD*>(value)[1]);
    const auto path = to_wide("\\StringFileInfo\\" + std::string(block) + "\\" + key);
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return "(none)";
    return from_wide(std::wstring(static_cast<const wchar_t*>(value), length - 1));
}

// What Explorer's Properties show of the file at path: its version numbers,
// and each of the texts named in expected, which it checks.
void expect_version_information(const std::string& file, const std::map<std::string, std::string>& expected) {
    const auto path = to_wide(file);
    DWORD ignored = 0;
    std::vector<unsigned char> info(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    ASSERT_FALSE(info.empty()) << file << ": " << last_error_message();
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));

    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &fixed, &length));
    const auto& numbers = *static_cast<const VS_FIXEDFILEINFO*>(fixed);
    EXPECT_EQ(numbers.dwSignature, 0xFEEF04BDU);
    const auto version = std::to_string(HIWORD(numbers.dwProductVersionMS)) + "." +
                         std::to_string(LOWORD(numbers.dwProductVersionMS)) + "." +
                         std::to_string(HIWORD(numbers.dwProductVersionLS));
    EXPECT_EQ(version, QUENFOLD_VERSION);
    EXPECT_EQ(numbers.dwFileType, static_cast<DWORD>(VFT_APP));

    for (const auto& [key, text] : expected) EXPECT_EQ(version_text(info, key), text) << key;
}

TEST(ProgramResources, PropertiesShowProductVersionDescriptionAndLicence) {
    expect_version_information(QUENFOLD_EXE_PATH,
                               {
                                   {"ProductName", "Quenfold"},
                                   {"ProductVersion", QUENFOLD_VERSION},
                                   {"FileVersion", QUENFOLD_VERSION},
                                   {"FileDescription", "Quenfold video splitter"},
                                   {"LegalCopyright", "Copyright (c) 2026 The Quenfold developers. MIT licence."},
                                   {"License", "MIT"},
                                   {"OriginalFilename", "quenfold.exe"},
                               });
}

#ifdef QUENFOLD_SETUP_PATH
// The installer a packaged build makes is described as the program is, so that
// Windows names the product, its version and publisher when it asks whether to
// run it.
TEST(ProgramResources, TheInstallersPropertiesShowProductVersionAndPublisher) {
    expect_version_information(QUENFOLD_SETUP_PATH,
                               {
                                   {"ProductName", "Quenfold"},
                                   {"ProductVersion", QUENFOLD_VERSION},
                                   {"FileVersion", QUENFOLD_VERSION},
                                   {"FileDescription", "Quenfold Setup"},
                                   {"CompanyName", "The Quenfold developers"},
                                   {"LegalCopyright", "Copyright (c) 2026 The Quenfold developers. MIT licence."},
                                   {"OriginalFilename", "quenfold-" QUENFOLD_VERSION "-windows-x64-setup.exe"},
                               });
}
#endif

// The attributes of every element named `name` in the manifest, as
// attribute -> value, each element's own map in the order the file holds them.
// The manifest is written by this project, so its simple form (no entities,
// quotes around every value) is all this reads.
std::vector<std::map<std::string, std::string>> elements(const std::string& manifest, const std::string& name) {
    std::vector<std::map<std::string, std::string>> found;
    const std::regex element("<(?:[A-Za-z0-9]+:)?" + name + R"(\b([^>]*?)/?>)");
    const std::regex attribute(R"re(([A-Za-z:]+)="([^"]*)")re");
    for (std::sregex_iterator it(manifest.begin(), manifest.end(), element), end; it != end; ++it) {
        std::map<std::string, std::string> attributes;
        const std::string inside = (*it)[1];
        for (std::sregex_iterator a(inside.begin(), inside.end(), attribute); a != end; ++a)
            attributes[(*a)[1]] = (*a)[2];
        found.push_back(attributes);
    }
    return found;
}

// The text of the setting `name` and the namespace it is declared in; Windows
// ignores a setting in another namespace than its own.
std::pair<std::string, std::string> setting(const std::string& manifest, const std::string& name) {
    std::smatch match;
    if (!std::regex_search(manifest, match,
                           std::regex("<" + name + R"re(\s+xmlns="([^"]*)"\s*>([^<]*)</)re" + name + ">")))
        return {"(none)", "(none)"};
    return {match[2], match[1]};
}

TEST(ProgramResources, TheManifestAsksForTheRightsThemesScaleAndPathsTheProgramNeeds) {
    const ProgramImage program;
    const auto bytes = program.resource(manifest_type, process_manifest);
    ASSERT_FALSE(bytes.empty()) << "no manifest in " << QUENFOLD_EXE_PATH;
    const std::string manifest(bytes.begin(), bytes.end());

    const auto levels = elements(manifest, "requestedExecutionLevel");
    ASSERT_EQ(levels.size(), 1U);
    EXPECT_EQ(levels[0].at("level"), "asInvoker");
    EXPECT_EQ(levels[0].at("uiAccess"), "false");

    // Windows 7, 8, 8.1 and 10 (which Windows 11 shares).
    std::set<std::string> systems;
    for (const auto& os : elements(manifest, "supportedOS")) systems.insert(os.at("Id"));
    EXPECT_EQ(systems, (std::set<std::string>{
                           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",
                       }));

    EXPECT_EQ(
        setting(manifest, "dpiAware"),
        std::make_pair(std::string("true"), std::string("http://schemas.microsoft.com/SMI/2005/WindowsSettings")));
    EXPECT_EQ(
        setting(manifest, "longPathAware"),
        std::make_pair(std::string("true"), std::string("http://schemas.microsoft.com/SMI/2016/WindowsSettings")));
    // Tcl reads and writes files through the wide-character calls, so the
    // code page would change nothing but `encoding system`.
    EXPECT_EQ(setting(manifest, "activeCodePage").first, "(none)");

    std::vector<std::map<std::string, std::string>> controls;
    for (const auto& identity : elements(manifest, "assemblyIdentity"))
        if (identity.count("name") && identity.at("name") == "Microsoft.Windows.Common-Controls")
            controls.push_back(identity);
    ASSERT_EQ(controls.size(), 1U);
    EXPECT_EQ(controls[0].at("version"), "6.0.0.0");
    EXPECT_EQ(controls[0].at("publicKeyToken"), "6595b64144ccf1df");
    EXPECT_EQ(controls[0].at("processorArchitecture"), "amd64");
}

// The loader's own reading of the manifest: in its activation context
// "comctl32.dll" is the side-by-side Common Controls 6, the themed controls
// message boxes are drawn with, not the classic one in the system folder.
// (Wine's copy of it reports version 5.81, so its place is what tells.)
TEST(ProgramResources, TheManifestBringsTheThemedCommonControls) {
    const auto path = to_wide(QUENFOLD_EXE_PATH);
    ACTCTXW request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = process_manifest;
    const HANDLE context = CreateActCtxW(&request);
    ASSERT_NE(context, INVALID_HANDLE_VALUE) << last_error_message();
    ULONG_PTR cookie = 0;
    ASSERT_TRUE(ActivateActCtx(context, &cookie)) << last_error_message();
    const HMODULE controls = LoadLibraryW(L"comctl32.dll");
    std::vector<wchar_t> loaded(32768, L'\0');
    if (controls) GetModuleFileNameW(controls, loaded.data(), static_cast<DWORD>(loaded.size()));
    if (controls) FreeLibrary(controls);
    DeactivateActCtx(0, cookie);
    ReleaseActCtx(context);
    std::string place = from_wide(loaded.data());
    for (char& c : place) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_NE(place.find("\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0."), std::string::npos)
        << place;
}

}  // namespace
