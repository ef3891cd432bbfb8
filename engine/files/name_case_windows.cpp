#include "engine/files/name_case.h"

#include <stdexcept>
#include <string>

#include "engine/files/text_windows.h"

// NTFS compares names by its table of capitals, which the system's invariant
// upper-casing follows: one UTF-16 unit for one, in every script.
std::string fold_name_as_file_system(const std::string& name) {
    std::wstring wide;
    try {
        wide = to_wide(name);
    } catch (const std::runtime_error&) {
        // No file on Windows has a name that is not UTF-8 here; the table keeps
        // such bytes as they are.
        return fold_letter_case(name);
    }
    if (wide.empty()) return name;
    std::wstring folded(wide.size(), L'\0');
    const int length = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                                     folded.data(), static_cast<int>(folded.size()), nullptr, nullptr, 0);
    if (length != static_cast<int>(wide.size())) return fold_letter_case(name);
    return from_wide(folded);
}
