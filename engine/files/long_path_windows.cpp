/*
 * Converts UTF-8 paths to wide strings that Windows calls accept, by length: short ones pass
 * unchanged, long ones gain the prefix. startable_path takes system_path's result and tries for a
 * short name, and startable_working_directory does likewise for the current directory. Lengths
 * count UTF-16 units, not UTF-8 bytes.
 */
#include "engine/files/long_path_windows.h"

#include <stdexcept>

#include "engine/files/text_windows.h"

namespace {

// CreateDirectoryW refuses a folder whose path leaves no room for an 8.3 file
// name (12 characters) under MAX_PATH, the tightest of the limits.
constexpr std::size_t shortest_limit = MAX_PATH - 12;

std::wstring full_path(const std::wstring& path) {
    std::wstring full(path.size() + MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return path;  // the call that takes it names the fault
        // On success the length leaves out the terminator; for a buffer too small it is the size
        // needed including it, hence the strict comparison and another round.
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

bool starts_with(std::wstring_view text, std::wstring_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::wstring system_path(const std::string& path) {
    std::wstring wide = to_wide(path);
    if (wide.size() < shortest_limit || starts_with(wide, L"\\\\?\\") || starts_with(wide, L"\\\\.\\")) return wide;
    // Prefixed paths are not resolved by the system, so relative names, ".." and "/" must go
    // first. Folding ".." can also bring the path back under 248.
    wide = full_path(wide);
    if (wide.size() < shortest_limit) return wide;
    if (starts_with(wide, L"\\\\?\\") || starts_with(wide, L"\\\\.\\")) return wide;
    // "\\server\share\a" becomes "\\?\UNC\server\share\a"; substr(2) drops the two leading
    // backslashes.
    if (starts_with(wide, L"\\\\")) return L"\\\\?\\UNC\\" + wide.substr(2);
    return L"\\\\?\\" + wide;
}

std::wstring startable_path(const std::string& path) {
    const std::wstring extended = system_path(path);
    if (!in_long_form(extended)) return extended;
    std::wstring short_name(extended.size() + 1, L'\0');
    const DWORD length = GetShortPathNameW(extended.c_str(), short_name.data(), static_cast<DWORD>(short_name.size()));
    if (length == 0 || length >= short_name.size()) return extended;
    // The prefix comes off before measuring, as its characters would count against MAX_PATH.
    short_name = without_long_prefix(std::wstring_view(short_name.data(), length));
    return short_name.size() < MAX_PATH ? short_name : extended;
}

std::wstring startable_working_directory() {
    // Without a buffer the call gives the size including the terminator; the second call gives the
    // length without it.
    std::wstring current(GetCurrentDirectoryW(0, nullptr), L'\0');
    current.resize(GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()));
    if (current.size() < MAX_PATH - 1) return {};
    std::wstring short_name(current.size() + 8, L'\0');
    const DWORD length = GetShortPathNameW((L"\\\\?\\" + without_long_prefix(current)).c_str(), short_name.data(),
                                           static_cast<DWORD>(short_name.size()));
    if (length > 0 && length < short_name.size()) {
        short_name = without_long_prefix(std::wstring_view(short_name.data(), length));
        if (short_name.size() < MAX_PATH - 1) return short_name;
    }
    std::wstring system(MAX_PATH, L'\0');
    system.resize(GetSystemDirectoryW(system.data(), MAX_PATH));
    return system;
}

bool in_long_form(std::wstring_view path) {
    return starts_with(path, L"\\\\?\\");
}

std::wstring without_long_prefix(std::wstring_view path) {
    if (starts_with(path, L"\\\\?\\UNC\\")) return L"\\\\" + std::wstring(path.substr(8));
    // In "\\?\C:\a" the colon is at index 5. A prefixed name without a drive, such as a volume
    // GUID path, means nothing once stripped, so it stays whole.
    if (starts_with(path, L"\\\\?\\") && path.size() >= 6 && path[5] == L':') return std::wstring(path.substr(4));
    return std::wstring(path);
}
