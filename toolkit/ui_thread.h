#pragma once

#include <functional>

struct Tcl_Interp;
struct Tcl_ThreadId_;

// Hands calls to the thread that owns the interpreter. Built on that thread;
// post may then be called from any thread. Calls run at the next turn of the
// event loop, in the order they were posted; one that throws is reported as a
// background error of the interpreter and does not stop the others.
class UiThread {
public:
    explicit UiThread(Tcl_Interp* interp);

    void post(std::function<void()> call) const;

private:
    Tcl_Interp* interp;
    Tcl_ThreadId_* thread;
};
