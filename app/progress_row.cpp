#include "app/progress_row.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "engine/files/shown_text.h"

namespace {

// Fewer than these of the name's characters no longer tell one file from
// another: before the figure goes, and once it has gone ("a…v").
constexpr std::size_t fewest_beside_figure = 5;
constexpr std::size_t fewest_alone = 3;

std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) != 0x80U; }));
}

// The longest shortening of name (to at least fewest characters) that fits in
// room with place after it, or nothing.
std::optional<std::string> fitted(const std::string& name, const std::string& place, int room, std::size_t fewest,
                                  const std::function<int(const std::string&)>& measure) {
    if (measure(name + place) <= room) return name + place;
    const std::size_t count = characters(name);
    if (count <= fewest) return std::nullopt;
    // Each character fewer is never wider: the largest count that fits, by halving.
    std::size_t low = fewest, high = count - 1;
    if (measure(shorten_middle(name, low) + place) > room) return std::nullopt;
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (measure(shorten_middle(name, middle) + place) <= room)
            low = middle;
        else
            high = middle - 1;
    }
    return shorten_middle(name, low) + place;
}

}  // namespace

int least_bar(int row) {
    return std::max(row / 3, std::min(250, row / 2));
}

RowFit fit_row(const WhatConverts& what, const RowRoom& room, const std::function<int(const std::string&)>& measure) {
    const auto name = escape_controls(what.name);
    const int without_figure = room.row - least_bar(room.row) - room.button - 4 * room.gap;
    if (room.figure > 0) {
        if (auto shown = fitted(name, what.place, without_figure - room.figure - room.gap,
                                std::min(fewest_beside_figure, characters(name)), measure))
            return {std::move(*shown), true};
    }
    return {fitted(name, what.place, without_figure, fewest_alone, measure).value_or(""), false};
}
