#pragma once

#include <string>
#include <string_view>

// Paths past Windows' old limit of 260 characters (248 for a folder): the
// system's calls take them in the "\\?\" form, which bypasses the limit and
// with it the system's tidying of the path, so the path is made full first.

// The UTF-8 path as the system's calls take it: unchanged while it is short
// enough for every call, otherwise made full and given the "\\?\" (or
// "\\?\UNC\") prefix. Throws std::runtime_error when it is not UTF-8.
std::wstring system_path(const std::string& path);

// The name to start a program by: its own while short enough, else its 8.3
// short name where the volume keeps one that is, else the "\\?\" form (which
// CreateProcessW takes on Windows 10 and later).
std::wstring startable_path(const std::string& path);

// The working directory to start a program in: "" for this process's own,
// which a child inherits, while it is shorter than MAX_PATH; past that
// CreateProcessW refuses it (wine's crashes), so its 8.3 short name where the
// volume keeps one short enough, else the system folder (the engine is given
// full paths and needs no particular one).
std::wstring startable_working_directory();

// Whether the path is in the "\\?\" form.
bool in_long_form(std::wstring_view path);

// A path the system gave in the "\\?\" form, back in its usual form.
std::wstring without_long_prefix(std::wstring_view path);
