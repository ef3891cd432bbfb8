#include "toolkit/ui_thread.h"

#include <tcl.h>

#include <memory>

#include "toolkit/tcl_object.h"

namespace {

// Tcl allocates nothing for us: the event is a Tcl_Alloc block that Tcl frees after
// the handler returns 1, so the header must come first and the rest must be plain.
struct PostedCall {
    Tcl_Event header;
    Tcl_Interp* interp;
    std::function<void()>* call;  // owned by the event until its handler runs
};

// Tcl calls back into C: no exception may cross it, whatever was thrown.
int run_posted_call(Tcl_Event* event, int) {
    auto& posted = *reinterpret_cast<PostedCall*>(event);
    const std::unique_ptr<std::function<void()>> call(posted.call);
    const auto report = [&](const char* message) {
        Tcl_SetObjResult(posted.interp, TclObject(message).get());
        Tcl_BackgroundException(posted.interp, TCL_ERROR);
    };
    try {
        (*call)();
    } catch (const std::exception& failure) {
        report(failure.what());
    } catch (...) {
        report("a posted call failed with an exception that is no std::exception");
    }
    return 1;
}

}  // namespace

UiThread::UiThread(Tcl_Interp* owner) : interp(owner), thread(Tcl_GetCurrentThread()) {}

void UiThread::post(std::function<void()> call) const {
    auto* event = reinterpret_cast<PostedCall*>(Tcl_Alloc(sizeof(PostedCall)));
    event->header.proc = run_posted_call;
    event->header.nextPtr = nullptr;
    event->interp = interp;
    event->call = std::make_unique<std::function<void()>>(std::move(call)).release();
    Tcl_ThreadQueueEvent(thread, &event->header, TCL_QUEUE_TAIL);
    Tcl_ThreadAlert(thread);
}
