// Stands in for FFmpeg ("ffmpeg.exe") in the Windows tests. Tests steer it
// through environment variables; a variable that is not set leaves that step out.
// It converts text itself rather than through the engine, so a fault in the
// engine's conversions cannot hide behind the same fault on this side.

#include <windows.h>

// Needs windows.h before it.
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const std::wstring& message) {
    std::fwprintf(stderr, L"stand-in engine: %ls\n", message.c_str());
    ExitProcess(2);
}

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    if (length == 0) fail(L"an argument is not valid UTF-16");
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

std::optional<std::wstring> variable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    return value;
}

void write_file(const std::wstring& path, const std::string& content) {
    std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    file << content;
    if (!file.flush()) fail(L"cannot write " + path);
}

// Every argument UTF-8 and ended by a NUL, so none can run into the next.
std::string record_of(const std::vector<std::wstring>& arguments) {
    std::string record;
    for (const auto& argument : arguments) record += utf8(argument) + '\0';
    return record;
}

// The system's own split of the command line, as opposed to the C runtime's.
std::vector<std::wstring> system_split(const wchar_t* command_line) {
    int count = 0;
    const std::unique_ptr<wchar_t*, decltype(&LocalFree)> split(CommandLineToArgvW(command_line, &count), LocalFree);
    if (!split) fail(L"CommandLineToArgvW failed");
    return std::vector<std::wstring>(split.get(), split.get() + count);
}

void record_what_arrived(const std::wstring& directory, const std::vector<std::wstring>& runtime_arguments) {
    if (!CreateDirectoryW(directory.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        fail(L"cannot create " + directory);
    write_file(directory + L"\\command_line", utf8(GetCommandLineW()));
    write_file(directory + L"\\runtime_argv", record_of(runtime_arguments));
    write_file(directory + L"\\system_argv", record_of(system_split(GetCommandLineW())));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    write_file(directory + L"\\startup", std::to_string(startup.dwFlags) + ' ' + std::to_string(startup.wShowWindow));
    write_file(directory + L"\\error_mode", std::to_string(GetErrorMode()));
}

// What the first read of the standard input gives, up to 64 bytes.
std::string first_input() {
    char buffer[64];
    DWORD length = 0;
    if (!ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &length, nullptr)) return "(unreadable)";
    return std::string(buffer, length);
}

std::string read_whole_file(const std::wstring& path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file) fail(L"cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void write_standard_error(const std::string& bytes) {
    DWORD written = 0;
    for (std::size_t done = 0; done < bytes.size(); done += written)
        if (!WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                       &written, nullptr))
            return;
}

// The name FFmpeg's segment muxer gives its first part.
std::wstring first_part_name(std::wstring_view pattern) {
    std::wstring name;
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.substr(i, 2) == L"%%") {
            name += L'%';
            i += 2;
        } else if (pattern.substr(i, 4) == L"%03d") {
            name += L"000";
            i += 4;
        } else {
            name += pattern[i++];
        }
    }
    return name;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::vector<std::wstring> arguments(argv, argv + argc);

    if (const auto directory = variable(L"STAND_IN_RECORD")) record_what_arrived(*directory, arguments);

    if (const auto path = variable(L"STAND_IN_READ_INPUT")) write_file(*path, first_input());

    if (const auto path = variable(L"STAND_IN_STDERR")) write_standard_error(read_whole_file(*path));

    if (const auto pause = variable(L"STAND_IN_SLEEP_MS")) Sleep(std::wcstoul(pause->c_str(), nullptr, 10));

    // The smallest file that reads as a whole MP4: an "ftyp" box and an empty "moov".
    if (variable(L"STAND_IN_TOUCH") == L"1") {
        if (argc < 2) fail(L"no part pattern was given");
        write_file(first_part_name(arguments.back()), std::string("\0\0\0\x10"
                                                                  "ftyp"
                                                                  "isom"
                                                                  "\0\0\x02\0"
                                                                  "\0\0\0\x08"
                                                                  "moov",
                                                                  24));
    }

    // An access violation nobody handles, as a crashing FFmpeg would end.
    if (variable(L"STAND_IN_CRASH") == L"1")
        RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);

    if (const auto status = variable(L"STAND_IN_EXIT"))
        ExitProcess(static_cast<UINT>(std::wcstoul(status->c_str(), nullptr, 10)));
    return 0;
}
