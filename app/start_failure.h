#pragma once

#include <string>

// Tells the user why the program could not start: one line on standard error,
// and on Windows, where a window program has no console, a message box too.
void report_start_failure(const std::string& reason);
