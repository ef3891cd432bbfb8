#pragma once

// Tcl's notifier on Unix waits for files in a helper thread and hands every
// wake-up over to the waiting thread through a pipe and a condition variable:
// several context switches for each timer tick, X event or poll. This one lets
// each thread wait for itself with poll(), and other threads wake it through a
// pipe, so Tcl_ThreadQueueEvent and Tcl_ThreadAlert work as before.
// Call before any other Tcl call; calling it again changes nothing.
void install_event_notifier();
