#pragma once

// Ends the process at once with status: no destructors, no unwinding of main.
// Used when the window has closed and for Tcl's own `exit`.
[[noreturn]] void leave_program(int status);
