#include "app/taskbar_progress.h"

// Desktops other than Windows learn how far a window has got from its title.
struct TaskbarProgress::Button {};

TaskbarProgress::TaskbarProgress(Interpreter&) {}
TaskbarProgress::~TaskbarProgress() = default;
void TaskbarProgress::show(std::optional<int>) {}
void TaskbarProgress::set_paused(bool) {}
void TaskbarProgress::clear() {}
