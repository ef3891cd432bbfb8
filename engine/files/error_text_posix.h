#pragma once

#include <string>

// The system's words for an errno value and for a signal, safe to use from any
// thread: conversions run their children on several workers at once.

// "No such file or directory" for ENOENT.
std::string error_text(int error);

// "Killed" for SIGKILL; "unknown signal" for a number the system has no words for.
std::string signal_text(int signal_number);
