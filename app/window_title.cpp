#include "app/window_title.h"

#include "engine/files/shown_text.h"

namespace {

// Enough to tell a file by; a task bar's button shows less still.
constexpr std::size_t longest_name = 60;

std::string what_converts(const ConversionProgress& progress) {
    if (progress.conversions > 1)
        return std::to_string(progress.place) + " of " + std::to_string(progress.files) + " files";
    auto text = shown_name(progress.name, longest_name);
    // "(1 of 1)" would tell nothing.
    if (progress.files > 1)
        text += " (" + std::to_string(progress.place) + " of " + std::to_string(progress.files) + ")";
    return text;
}

}  // namespace

std::string window_title(const ConversionProgress& progress, std::optional<int> percent) {
    if (progress.conversions == 0) return std::string(program_title);
    std::string title;
    if (percent) title = std::to_string(*percent) + "% \u00b7 ";
    return title + what_converts(progress) + " \u2013 " + std::string(program_title);
}
