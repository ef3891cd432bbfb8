#include "toolkit/event_notifier.h"

#include <gtest/gtest.h>
#include <tcl.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "toolkit/interpreter.h"

namespace {

std::size_t thread_count() {
    const std::filesystem::directory_iterator tasks("/proc/self/task");
    return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// Tcl's channels reach the notifier through file handlers: data, a hang-up and a
// timer all arrive while the thread waits, and no thread is started for it.
TEST(EventNotifier, APipesDataAndItsEndReachTclWithoutAHelperThread) {
    Interpreter tcl;
    const auto threads_before = thread_count();
    tcl.eval(R"(
        lassign [chan pipe] ::r ::w
        fconfigure $::r -blocking 0
        set ::seen {}
        fileevent $::r readable {
            set data [read $::r]
            if {[eof $::r]} { lappend ::seen eof; close $::r; set ::done 1 } elseif {$data ne ""} { lappend ::seen $data }
        }
        after 30 { puts -nonewline $::w hello; flush $::w }
        after 80 { close $::w }
        vwait ::done
    )");
    EXPECT_EQ(tcl.eval("set ::seen").to_native(), "hello eof");
    EXPECT_EQ(thread_count(), threads_before);
}

struct Watched {
    int fd;
    std::vector<int>* calls;
    int other_fd;
};

// A handler that runs first and deletes the other's: its event is already queued.
void record_and_delete_other(ClientData data, int) {
    const auto& watched = *static_cast<Watched*>(data);
    watched.calls->push_back(watched.fd);
    char byte;
    if (::read(watched.fd, &byte, 1) != 1) watched.calls->push_back(-1);
    Tcl_DeleteFileHandler(watched.other_fd);
}

TEST(EventNotifier, AHandlerDeletedWhileItsEventWaitsIsNotCalled) {
    Interpreter tcl;
    int a[2], b[2];
    ASSERT_EQ(::pipe(a), 0);
    ASSERT_EQ(::pipe(b), 0);
    ASSERT_EQ(::write(a[1], "x", 1), 1);
    ASSERT_EQ(::write(b[1], "x", 1), 1);
    std::vector<int> calls;
    Watched first{a[0], &calls, b[0]}, second{b[0], &calls, a[0]};
    Tcl_CreateFileHandler(a[0], TCL_READABLE, record_and_delete_other, &first);
    Tcl_CreateFileHandler(b[0], TCL_READABLE, record_and_delete_other, &second);
    // Both are found ready in one wait, so both events are queued before either runs.
    while (Tcl_DoOneEvent(TCL_FILE_EVENTS | TCL_DONT_WAIT)) {
    }
    EXPECT_EQ(calls.size(), 1u);
    Tcl_DeleteFileHandler(a[0]);
    Tcl_DeleteFileHandler(b[0]);
    for (const int fd : {a[0], a[1], b[0], b[1]}) ::close(fd);
}

}  // namespace
