#include "app/program_exit.h"

#include <cstdio>
#include <cstdlib>

// When the window closes, batch workers may still be waiting on FFmpeg children,
// which the user has chosen to abandon. Workers use the window's objects (to post)
// and the engine path; none of these may be destroyed under them, and Tcl's own
// exit would run static destructors. So the program never unwinds main: it leaves
// the process here, and the kernel ends the detached workers with it. FFmpeg
// children keep running on their own, as they would after any abrupt end of the
// program.
void leave_program(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}
