#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// mingw-w64's <excpt.h>, which <windows.h> includes, makes exception_code a
// macro for structured exception handling, which this program does not use;
// it would rename ProgramOutcome's member in every file that includes both.
#undef exception_code

#include <string>
#include <string_view>

// Text crosses into Windows as UTF-16; inside the program it is UTF-8.

// Throw std::runtime_error for bytes that are not UTF-8, and for UTF-16 that is
// not valid (a lone surrogate, which NTFS allows in names), rather than letting
// either become U+FFFD, which would name some other file.
std::wstring to_wide(const std::string& text);
std::string from_wide(std::wstring_view text);

// The system's message for an error code, without its trailing line break.
std::string system_message(DWORD error);
std::string last_error_message();
