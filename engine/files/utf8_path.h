#pragma once

#include <filesystem>
#include <string>

// The engine's paths are UTF-8 text on every system; std::filesystem takes them
// only as char8_t, or it would read them in the locale's encoding on Windows.

inline std::filesystem::path utf8_path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string utf8_text(const std::filesystem::path& path) {
    const auto text = path.u8string();
    return std::string(text.begin(), text.end());
}
