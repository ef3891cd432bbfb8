#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/progress_estimate.h"
#include "app/taskbar_progress.h"
#include "app/window_title.h"
#include "engine/running_conversions.h"
#include "toolkit/interpreter.h"

// While conversions run, a row above the status bar: what converts and its
// place, a progress bar that takes the room the rest leaves, its figure and a
// "Stop" button, laid out by grid; the figure also in the window's title and, on
// Windows, its task bar button. Nothing of it exists at rest: no widget, no
// binding, no timer. UI thread only.
class ProgressDisplay {
public:
    // The row is named row and packed just above below. on_stop runs when the
    // button is pressed.
    ProgressDisplay(Interpreter& tcl, std::string row, std::string below, RunningConversions& running,
                    std::function<void()> on_stop);

    // The first batch began: shows the row and samples and redraws it once a second.
    void start();
    // The last batch ended: removes the row and stops sampling.
    void stop();
    // While the user is asked whether to stop: the task bar's button in its paused colour.
    void set_paused(bool paused);

private:
    void tick();
    void show(const ConversionProgress& progress, std::optional<double> seconds_left);
    void lay_out();
    void tell_outside(const ConversionProgress& progress, std::optional<int> percent);

    Interpreter& tcl;
    const std::string row;
    const std::string below;
    const std::string name;
    const std::string bar;
    const std::string figure;
    const std::string stop_button;
    RunningConversions& running;
    TimeLeft time_left;
    std::chrono::steady_clock::time_point started;
    std::string timer;  // the pending `after` event, "" when none
    // The highest figure shown while the same conversions run: FFmpeg's time can
    // step back a little where a stream's timestamps do, the bar does not.
    int highest = 0;
    std::uint64_t generation = 0;
    int figure_room = 0;  // the widest the figure's text has been in this batch
    // What converts and how far, for task bars and screen readers.
    TaskbarProgress taskbar;
    std::string title;  // the window's title as last set
    WhatConverts what;  // as last shown
    struct Shown {
        std::string mode;
        int value;
        std::string text;
        std::string layout;  // what the last lay_out was given
    } shown;
};
