#include "engine/text_windows.h"

#include <memory>
#include <stdexcept>

namespace {

struct LocalFreer {
    void operator()(wchar_t* buffer) const { LocalFree(buffer); }
};

}  // namespace

std::wstring to_wide(const std::string& text) {
    if (text.empty()) return {};
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length == 0) throw std::runtime_error("The text " + text + " is not valid UTF-8.");
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string from_wide(std::wstring_view text) {
    if (text.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

std::string system_message(DWORD error) {
    wchar_t* raw_buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&raw_buffer), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalFreer> buffer(raw_buffer);
    if (length == 0) return "system error " + std::to_string(error);
    std::wstring_view message(buffer.get(), length);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n')) message.remove_suffix(1);
    return from_wide(message);
}

std::string last_error_message() {
    return system_message(GetLastError());
}
