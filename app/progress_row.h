#pragma once

#include <functional>
#include <string>

#include "app/window_title.h"

// What the progress row shows in the room it has (pure: the widths of texts come
// from measure, in pixels of the row's font). From left to right the row holds
// what converts, the bar, the figure and the Stop button, a gap before each and
// after the last.

// The room of the row and of what it always holds.
struct RowRoom {
    int row = 0;     // the row's width
    int button = 0;  // the Stop button's
    int figure = 0;  // the widest the figure's text has been; 0 while there is none
    int gap = 0;
};

struct RowFit {
    std::string what;  // the name, shortened in the middle where needed, and its place; "" when none fits
    bool figure = false;
};

// The least width of the bar: a third of the row, and in a window of usual width
// 250 pixels, half the row between the two.
int least_bar(int row);

// The name is shortened in the middle first, down to a few of its characters;
// where that is not enough the figure goes and the name has its room. The bar
// keeps least_bar of the row all along.
RowFit fit_row(const WhatConverts& what, const RowRoom& room, const std::function<int(const std::string&)>& measure);
