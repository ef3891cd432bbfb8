#include "app/progress_display.h"

#include <algorithm>

#include "app/window_title.h"

namespace {

constexpr auto tick_command = "quenfold_progress_tick";
constexpr auto layout_command = "quenfold_progress_layout";
constexpr auto stop_command = "quenfold_stop";
// Once a second is enough to watch and to learn the pace from; each tick wakes
// the UI thread, and a redraw costs far more than a sample.
constexpr auto tick_milliseconds = "1000";
constexpr int bar_width = 100;     // as wide as this where there is room,
constexpr int narrowest_bar = 40;  // and no narrower than this
constexpr int gap = 6;             // between the status text, the figure, the bar and the button
constexpr int right_margin = 4;    // inside the status bar's sunken border
// Short enough to stand beside the processing text and the narrowed bar in the
// window's first size: "another" is the other conversion of the same parts.
constexpr auto waiting_text = "Waiting for another to end";

int number(const TclObject& value) {
    return std::stoi(value.to_native());
}

}  // namespace

ProgressDisplay::ProgressDisplay(Interpreter& interpreter, std::string status_bar_name, RunningConversions& conversions,
                                 std::function<void()> on_stop)
    : tcl(interpreter),
      status_bar(std::move(status_bar_name)),
      bar(status_bar + ".progress"),
      figure(status_bar + ".progress_text"),
      stop_button(status_bar + ".stop"),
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
    highest = 0;
    generation = 0;
    figure_room = 0;
    started = std::chrono::steady_clock::now();
    tcl.call({"ttk::progressbar", bar, "-orient", "horizontal", "-maximum", "100", "-mode", "indeterminate"});
    tcl.call({"label", figure, "-text", "", "-bd", "0", "-padx", "0", "-pady", "0", "-anchor", "e", "-font",
              tcl.call({status_bar, "cget", "-font"}), "-bg", tcl.call({status_bar, "cget", "-bg"})});
    // No taller than the status bar's line of text, so the window's layout stays.
    tcl.call({"button", stop_button, "-text", "Stop", "-command", stop_command, "-font",
              tcl.call({status_bar, "cget", "-font"}), "-padx", "4", "-pady", "0", "-bd", "1", "-highlightthickness",
              "0"});
    // The status text can change and the window can be resized between ticks.
    tcl.call({"bind", status_bar, "<Configure>", layout_command});
    lay_out();
    timer = tcl.call({"after", tick_milliseconds, tick_command}).to_native();
}

void ProgressDisplay::stop() {
    if (!timer.empty()) tcl.call({"after", "cancel", timer});
    timer.clear();
    tcl.call({"bind", status_bar, "<Configure>", ""});
    tcl.call({"destroy", bar, figure, stop_button});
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
    if (text != shown.text) tcl.call({figure, "configure", "-text", text});
    shown.mode = mode;
    shown.value = value;
    shown.text = text;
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

// Right to left: the button, the bar, then the figure. Where they do not fit
// beside the status text, the bar narrows and then goes, then the figure, then
// the button: the status text stays whole. The figure keeps the widest room its text has needed in this
// batch, its text against the bar, so a shorter text moves nothing: a moved or
// resized widget costs a round of X events.
void ProgressDisplay::lay_out() {
    const int width = number(tcl.call({"winfo", "width", status_bar}));
    const int height = number(tcl.call({"winfo", "height", status_bar}));
    const int text_room = width - number(tcl.call({"winfo", "reqwidth", status_bar})) - right_margin;
    if (!shown.text.empty()) figure_room = std::max(figure_room, number(tcl.call({"winfo", "reqwidth", figure})));
    // Each part shown keeps a gap on its left.
    const int button_width = number(tcl.call({"winfo", "reqwidth", stop_button}));
    const bool button_fits = text_room >= button_width + gap;
    const int button_part = button_fits ? button_width + gap : 0;
    const int room = text_room - button_part;
    const int figure_part = figure_room == 0 ? 0 : figure_room + gap;
    const bool figure_fits = button_fits && room >= figure_part;
    const int bar_room = std::min(bar_width, room - figure_part - gap);
    const bool bar_fits = figure_fits && bar_room >= narrowest_bar;
    const int bar_part = bar_fits ? bar_room + gap : 0;
    auto placement = std::to_string(button_fits) + " " + std::to_string(figure_fits) + " " +
                     std::to_string(figure_room) + " " + std::to_string(bar_fits ? bar_room : 0) + " " +
                     std::to_string(height);
    if (placement == shown.placement) return;
    shown.placement = std::move(placement);

    if (button_fits)
        tcl.call(
            {"place", stop_button, "-relx", "1", "-x", std::to_string(-right_margin), "-rely", "0.5", "-anchor", "e",
             "-height",
             std::to_string(std::max(4, std::min(number(tcl.call({"winfo", "reqheight", stop_button})), height - 2)))});
    else
        tcl.call({"place", "forget", stop_button});
    if (bar_fits)
        tcl.call({"place", bar, "-relx", "1", "-x", std::to_string(-right_margin - button_part), "-rely", "0.5",
                  "-anchor", "e", "-width", std::to_string(bar_room), "-height",
                  std::to_string(std::max(4, height - 8))});
    else
        tcl.call({"place", "forget", bar});
    // Given both sizes, the placer ignores the figure's own requests as its text changes.
    if (figure_fits && figure_room > 0)
        tcl.call({"place", figure, "-relx", "1", "-x", std::to_string(-right_margin - button_part - bar_part), "-rely",
                  "0.5", "-anchor", "e", "-width", std::to_string(figure_room), "-height",
                  tcl.call({"winfo", "reqheight", figure})});
    else
        tcl.call({"place", "forget", figure});
}
