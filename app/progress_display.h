#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/progress_estimate.h"
#include "app/taskbar_progress.h"
#include "engine/running_conversions.h"
#include "toolkit/interpreter.h"

// A progress bar, its figure and a "Stop" button at the right end of the status
// bar while conversions run, placed inside it so that the window's layout stays
// as it is; the figure also in the window's title and, on Windows, its task bar
// button. Nothing of it exists at rest: no widget, no binding, no timer. UI
// thread only.
class ProgressDisplay {
public:
    // on_stop runs when the button is pressed.
    ProgressDisplay(Interpreter& tcl, std::string status_bar, RunningConversions& running,
                    std::function<void()> on_stop);

    // The first batch began: shows the bar and samples and redraws it once a second.
    void start();
    // The last batch ended: removes the bar and stops sampling.
    void stop();
    // While the user is asked whether to stop: the task bar's button in its paused colour.
    void set_paused(bool paused);

private:
    void tick();
    void show(const ConversionProgress& progress, std::optional<double> seconds_left);
    void lay_out();
    void tell_outside(const ConversionProgress& progress, std::optional<int> percent);

    Interpreter& tcl;
    const std::string status_bar;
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
    struct Shown {
        std::string mode;
        int value;
        std::string text;
        std::string placement;  // the layout last given to `place`
    } shown;
};
