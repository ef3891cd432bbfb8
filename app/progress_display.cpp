#include "app/progress_display.h"

#include <algorithm>

#include "app/progress_row.h"

namespace {

constexpr auto tick_command = "quenfold_progress_tick";
constexpr auto layout_command = "quenfold_progress_layout";
constexpr auto stop_command = "quenfold_stop";
// Once a second is enough to watch and to learn the pace from; each tick wakes
// the UI thread, and a redraw costs far more than a sample.
constexpr auto tick_milliseconds = "1000";
constexpr int gap = 6;  // before each part of the row and after the last
// "another" is the other conversion of the same parts.
constexpr auto waiting_text = "Waiting for another to end";

int number(const TclObject& value) {
    return std::stoi(value.to_native());
}

std::string pixels(int value) {
    return std::to_string(value);
}

}  // namespace

ProgressDisplay::ProgressDisplay(Interpreter& interpreter, std::string row_name, std::string below_name,
                                 RunningConversions& conversions, std::function<void()> on_stop)
    : tcl(interpreter),
      row(std::move(row_name)),
      below(std::move(below_name)),
      name(row + ".name"),
      bar(row + ".bar"),
      figure(row + ".figure"),
      stop_button(row + ".stop"),
      running(conversions),
      taskbar(interpreter),
      title(program_title) {
    tcl.create_command(tick_command, [this](const std::vector<TclObject>&) { tick(); });
    tcl.create_command(layout_command, [this](const std::vector<TclObject>&) { lay_out(); });
    tcl.create_command(stop_command, [on_stop = std::move(on_stop)](const std::vector<TclObject>&) { on_stop(); });
}

void ProgressDisplay::start() {
    time_left = TimeLeft();
    shown = Shown{"indeterminate", -1, "", ""};
    what = {};
    highest = 0;
    generation = 0;
    figure_room = 0;
    started = std::chrono::steady_clock::now();
    tcl.call({"frame", row});
    // Without border or padding a label asks for its text's width, as the row's
    // fitting measures it.
    tcl.call({"label", name, "-text", "", "-bd", "0", "-padx", "0", "-anchor", "w"});
    tcl.call({"ttk::progressbar", bar, "-orient", "horizontal", "-maximum", "100", "-mode", "indeterminate"});
    tcl.call({"label", figure, "-text", "", "-bd", "0", "-padx", "0", "-anchor", "e"});
    // The ring shows the keyboard's focus, which Tab brings here.
    tcl.call({"button", stop_button, "-text", "Stop", "-command", stop_command, "-padx", "6", "-pady", "1", "-bd", "1",
              "-highlightthickness", "1"});
    const auto before = tcl.call({"list", pixels(gap), "0"});
    tcl.call({"grid", name, "-row", "0", "-column", "0", "-sticky", "w", "-padx", before});
    tcl.call({"grid", bar, "-row", "0", "-column", "1", "-sticky", "ew", "-padx", before});
    // As wide as its widest text so far, that text against the bar: a shorter one moves nothing.
    tcl.call({"grid", figure, "-row", "0", "-column", "2", "-sticky", "ew", "-padx", before});
    tcl.call({"grid", stop_button, "-row", "0", "-column", "3", "-padx", pixels(gap), "-pady", "2"});
    tcl.call({"grid", "columnconfigure", row, "1", "-weight", "1"});
    tcl.call({"grid", "remove", figure});
    tcl.call({"pack", row, "-side", "bottom", "-fill", "x", "-after", below});
    // The window can be resized between ticks.
    tcl.call({"bind", row, "<Configure>", layout_command});
    lay_out();
    timer = tcl.call({"after", tick_milliseconds, tick_command}).to_native();
}

void ProgressDisplay::stop() {
    if (!timer.empty()) tcl.call({"after", "cancel", timer});
    timer.clear();
    tcl.call({"destroy", row});
    tell_outside({}, std::nullopt);
    taskbar.clear();
}

void ProgressDisplay::set_paused(bool paused) {
    taskbar.set_paused(paused);
}

void ProgressDisplay::tick() {
    timer = tcl.call({"after", tick_milliseconds, tick_command}).to_native();
    running.look_for_growth();
    const auto progress = running.sample();
    std::optional<double> seconds_left;
    if (progress.known) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        seconds_left =
            time_left.update(seconds, progress.seconds_converted, progress.seconds_total, progress.generation);
    }
    show(progress, seconds_left);
    lay_out();
}

// Each redraw configures only what changed: a redrawn widget is most of its cost.
void ProgressDisplay::show(const ConversionProgress& progress, std::optional<double> seconds_left) {
    std::string mode = "determinate", text;
    int value = shown.value;
    if (progress.generation != generation) {
        // Another conversion started or one ended: the sum is of other sources now.
        generation = progress.generation;
        highest = 0;
    }
    if (progress.waiting > 0) {
        // Another copy of the program writes these parts, unseen from here.
        mode = "indeterminate";
        text = waiting_text;
    } else if (progress.known) {
        highest = std::max(highest, shown_percent(progress.seconds_converted, progress.seconds_total));
        value = highest;
        text = progress_text(value, seconds_left);
    } else {
        // Moving, but saying nothing about how far: the figure cannot be had.
        mode = "indeterminate";
    }
    if (mode != shown.mode) tcl.call({bar, "configure", "-mode", mode});
    if (mode == "indeterminate")
        tcl.call({bar, "step", "10"});
    else if (value != shown.value || mode != shown.mode)
        tcl.call({bar, "configure", "-value", std::to_string(value)});
    if (text != shown.text) {
        tcl.call({figure, "configure", "-text", text});
        if (!text.empty()) figure_room = std::max(figure_room, number(tcl.call({"winfo", "reqwidth", figure})));
    }
    shown.mode = mode;
    shown.value = value;
    shown.text = text;
    if (progress.conversions > 0) what = what_converts(progress);
    tell_outside(progress, progress.known ? std::optional(value) : std::nullopt);
}

// The title and the task bar button, each told only what changed.
void ProgressDisplay::tell_outside(const ConversionProgress& progress, std::optional<int> percent) {
    if (auto wanted = window_title(progress, percent); wanted != title) {
        title = std::move(wanted);
        tcl.call({"wm", "title", ".", title});
    }
    if (progress.conversions > 0) taskbar.show(percent);
}

// Grid gives the bar whatever the name, the figure and the button leave; what
// is decided here is only which texts those are, for the row's width. Nothing
// is touched while that stays as it was: a moved or resized widget costs a
// round of X events.
void ProgressDisplay::lay_out() {
    const int width = number(tcl.call({"winfo", "width", row}));
    const auto layout = std::to_string(width) + " " + std::to_string(figure_room) + " " + what.name + what.place;
    if (layout == shown.layout) return;
    shown.layout = layout;

    const auto font = tcl.call({name, "cget", "-font"});
    const RowRoom room{width, number(tcl.call({"winfo", "reqwidth", stop_button})), figure_room, gap};
    const auto fit = fit_row(what, room, [&](const std::string& text) {
        return number(tcl.call({"font", "measure", font, text}));
    });
    tcl.call({name, "configure", "-text", fit.what});
    tcl.call({bar, "configure", "-length", pixels(least_bar(width))});
    tcl.call({"grid", "columnconfigure", row, "2", "-minsize", pixels(fit.figure ? figure_room : 0)});
    tcl.call({"grid", fit.figure ? "configure" : "remove", figure});
}
