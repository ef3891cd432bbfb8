#include "toolkit/event_notifier.h"

#include <tcl.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <memory>
#include <vector>

namespace {

struct FileHandler {
    int mask = 0;   // what the handler waits for: TCL_READABLE, TCL_WRITABLE, TCL_EXCEPTION
    int ready = 0;  // found and not yet handed over; one event is queued while it is not 0
    Tcl_FileProc* proc = nullptr;
    ClientData data = nullptr;
};

// One thread's waiting: its file handlers, and the pipe other threads wake it by.
class Notifier {
public:
    Notifier() {
        int ends[2];
        if (::pipe(ends) != 0) Tcl_Panic("cannot make the event notifier's pipe");
        for (const int end : ends) {
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        }
        wake_read = ends[0];
        wake_write = ends[1];
    }
    ~Notifier() {
        ::close(wake_read);
        ::close(wake_write);
    }
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    // From any thread. A full pipe already holds a wake-up.
    void alert() const {
        const char byte = 0;
        while (::write(wake_write, &byte, 1) < 0 && errno == EINTR) {
        }
    }

    // Waits until a file is ready, an alert comes or time runs out (null: no
    // limit), and queues one event for each handler found ready.
    // Returns 1 when something happened, 0 when time ran out, -1 on failure.
    int wait(const Tcl_Time* time);

    std::map<int, FileHandler> handlers;

private:
    static short poll_events(int mask);
    static int ready_mask(short revents, int wanted);

    int wake_read;
    int wake_write;
    std::vector<pollfd> polled;  // kept between waits: no allocation per wait
};

thread_local std::unique_ptr<Notifier> this_threads_notifier;

Notifier& this_thread() {
    if (!this_threads_notifier) this_threads_notifier = std::make_unique<Notifier>();
    return *this_threads_notifier;
}

// Tcl frees the event after it is handled: a plain block with the header first.
struct FileEvent {
    Tcl_Event header;
    int fd;
};

// The handler is looked up when the event is served: it may have been replaced
// or deleted since the file was found ready.
int serve_file_event(Tcl_Event* event, int flags) {
    if (!(flags & TCL_FILE_EVENTS)) return 0;
    auto& handlers = this_thread().handlers;
    const auto found = handlers.find(reinterpret_cast<FileEvent*>(event)->fd);
    if (found == handlers.end()) return 1;
    const int mask = found->second.ready & found->second.mask;
    found->second.ready = 0;
    // The handler may create or delete handlers, this one included.
    const auto proc = found->second.proc;
    const auto data = found->second.data;
    if (mask != 0) proc(data, mask);
    return 1;
}

short Notifier::poll_events(int mask) {
    short events = 0;
    if (mask & TCL_READABLE) events |= POLLIN;
    if (mask & TCL_WRITABLE) events |= POLLOUT;
    if (mask & TCL_EXCEPTION) events |= POLLPRI;
    return events;
}

// As select() would report it: a hang-up reads as readable, and an error or a
// closed descriptor as ready for whatever was asked, so the handler's own read
// or write meets the failure.
int Notifier::ready_mask(short revents, int wanted) {
    int mask = 0;
    if (revents & (POLLIN | POLLHUP)) mask |= TCL_READABLE;
    if (revents & POLLOUT) mask |= TCL_WRITABLE;
    if (revents & POLLPRI) mask |= TCL_EXCEPTION;
    if (revents & (POLLERR | POLLNVAL)) mask |= wanted;
    return mask & wanted;
}

int Notifier::wait(const Tcl_Time* time) {
    polled.clear();
    polled.push_back({wake_read, POLLIN, 0});
    for (const auto& [fd, handler] : handlers) polled.push_back({fd, poll_events(handler.mask), 0});

    int timeout = -1;
    if (time) {
        // Rounded up: a timer due in under a millisecond must not be polled for
        // in a busy loop.
        const long long milliseconds = static_cast<long long>(time->sec) * 1000 + (time->usec + 999) / 1000;
        timeout = static_cast<int>(std::min<long long>(std::max(milliseconds, 0LL), INT_MAX));
    }
    const int found = ::poll(polled.data(), polled.size(), timeout);
    if (found < 0) return errno == EINTR ? 0 : -1;
    if (found == 0) return 0;

    if (polled.front().revents != 0) {
        char bytes[64];
        while (::read(wake_read, bytes, sizeof bytes) > 0) {
        }
    }
    for (auto entry = polled.begin() + 1; entry != polled.end(); ++entry) {
        if (entry->revents == 0) continue;
        auto& handler = handlers.at(entry->fd);
        const int mask = ready_mask(entry->revents, handler.mask);
        if (mask == 0) continue;
        if (handler.ready == 0) {
            auto* event = reinterpret_cast<FileEvent*>(Tcl_Alloc(sizeof(FileEvent)));
            event->header.proc = serve_file_event;
            event->header.nextPtr = nullptr;
            event->fd = entry->fd;
            Tcl_QueueEvent(&event->header, TCL_QUEUE_TAIL);
        }
        handler.ready |= mask;
    }
    return 1;
}

}  // namespace

void install_event_notifier() {
    Tcl_NotifierProcs procs{};
    // The only loop is Tcl_DoOneEvent's, which passes each wait its time limit.
    procs.setTimerProc = [](const Tcl_Time*) {};
    procs.serviceModeHookProc = [](int) {};
    procs.waitForEventProc = [](const Tcl_Time* time) { return this_thread().wait(time); };
    procs.createFileHandlerProc = [](int fd, int mask, Tcl_FileProc* proc, ClientData data) {
        auto& handler = this_thread().handlers[fd];
        handler.mask = mask;
        handler.proc = proc;
        handler.data = data;
    };
    procs.deleteFileHandlerProc = [](int fd) { this_thread().handlers.erase(fd); };
    // Tcl keeps the pointer for Tcl_ThreadAlert until the thread's notifier is finalized.
    procs.initNotifierProc = []() -> ClientData { return &this_thread(); };
    procs.finalizeNotifierProc = [](ClientData) { this_threads_notifier.reset(); };
    procs.alertNotifierProc = [](ClientData notifier) { static_cast<Notifier*>(notifier)->alert(); };
    Tcl_SetNotifier(&procs);
}
