/*
 * Converts text between the program's UTF-8 and the UTF-16 of the Windows API, and turns system
 * error codes into UTF-8 messages. Each conversion calls the API twice, first without a buffer to
 * learn the length, then to fill a string of that size. Names are converted strictly and throw
 * when malformed, while system messages go through the same helper leniently.
 */
#include "engine/files/text_windows.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

struct LocalFreer {
    void operator()(wchar_t* buffer) const { LocalFree(buffer); }
};

// The UTF-8 of text; with strict, nothing for text that is not UTF-16 (a lone
// surrogate), otherwise U+FFFD in place of what is not.
std::optional<std::string> narrow(std::wstring_view text, bool strict) {
    // The API fails on a length of 0, so without this empty text would be taken for invalid text
    // below.
    if (text.empty()) return std::string();
    const DWORD flags = strict ? WC_ERR_INVALID_CHARS : 0;
    const int length =
        WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (length == 0) return std::nullopt;
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                        nullptr);
    return result;
}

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
    if (auto result = narrow(text, true)) return *result;
    // The strict pass gave nothing, so a lenient one makes the name printable for the message.
    throw std::runtime_error("The name " + *narrow(text, false) +
                             " is not valid Unicode (it holds half of a surrogate pair) and cannot be used.");
}

std::string system_message(DWORD error) {
    wchar_t* raw_buffer = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&raw_buffer), 0, nullptr);
    // Takes ownership before the length is tested, so that the buffer FormatMessageW allocated is
    // freed on every return.
    const std::unique_ptr<wchar_t, LocalFreer> buffer(raw_buffer);
    if (length == 0) return "system error " + std::to_string(error);
    std::wstring_view message(buffer.get(), length);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n')) message.remove_suffix(1);
    // The system's own words are shown whatever they hold.
    return narrow(message, false).value_or("system error " + std::to_string(error));
}

// Call it straight after the failing call: another API call in between may replace the thread's
// error code.
std::string last_error_message() {
    return system_message(GetLastError());
}
