/*
 * Words a conversion snapshot as a name and a place, then sets the percent before them and the
 * program's name after.
 */
#include "app/window_title.h"

#include "engine/files/shown_text.h"

namespace {

// Enough to tell a file by; a task bar's button shows less still.
constexpr std::size_t longest_name = 60;

}  // namespace

WhatConverts what_converts(const ConversionProgress& progress) {
    // Several files convert at once, so name stays empty and place stands alone, as in "3 of 7
    // files".
    if (progress.conversions > 1)
        return {"", std::to_string(progress.place) + " of " + std::to_string(progress.files) + " files"};
    // "(1 of 1)" would tell nothing.
    if (progress.files > 1)
        return {progress.name, " (" + std::to_string(progress.place) + " of " + std::to_string(progress.files) + ")"};
    return {progress.name, ""};
}

std::string window_title(const ConversionProgress& progress, std::optional<int> percent) {
    if (progress.conversions == 0) return std::string(program_title);
    std::string title;
    if (percent) title = std::to_string(*percent) + "% \u00b7 ";
    const auto what = what_converts(progress);
    // Only the name passes through shown_name, so place stays whole: "42% · a.mp4 (2 of 5) – ",
    // then program_title.
    return title + shown_name(what.name, longest_name) + what.place + " \u2013 " + std::string(program_title);
}
