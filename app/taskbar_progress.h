#pragma once

#include <memory>
#include <optional>

#include "toolkit/interpreter.h"

// The window's task bar button as a second progress bar, through Windows'
// ITaskbarList3; elsewhere nothing. Each call changes only what differs from
// the last. UI thread only.
class TaskbarProgress {
public:
    explicit TaskbarProgress(Interpreter& tcl);
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // The figure, or moving without one (nullopt).
    void show(std::optional<int> percent);
    // While the user is asked whether to stop: the paused colour, then back;
    // at rest it waits for the next batch.
    void set_paused(bool paused);
    // At rest: no progress on the button.
    void clear();

private:
    struct Button;
    std::unique_ptr<Button> button;  // null where there is no task bar to tell
};
