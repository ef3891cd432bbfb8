/*
 * Checks that calls posted from other threads run on the thread that serves Tcl's events, and how
 * their exceptions surface. Each test makes the interpreter, then a UiThread on its raw handle,
 * and lets worker threads post. Nothing posted runs until the test's own thread serves the event
 * queue, so calls and checks share plain variables without a lock.
 */
#include "toolkit/ui_thread.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <atomic>
#include <map>
#include <numeric>
#include <stdexcept>
#include <thread>
#include <vector>

#include "toolkit/interpreter.h"

namespace {

// Serves Tcl's event queue on this thread until done() holds.
template <typename Done>
void serve_events_until(Done done) {
    while (!done()) Tcl_DoOneEvent(TCL_ALL_EVENTS);
}

TEST(UiThread, CallsFromManyThreadsRunOnTheUiThreadInPostingOrder) {
    Interpreter tcl;
    const UiThread ui(tcl.raw());
    const auto ui_id = std::this_thread::get_id();

    constexpr int threads = 8;
    constexpr int calls_per_thread = 500;
    std::map<int, std::vector<int>> seen;  // touched only on the UI thread
    int ran = 0;
    bool all_on_ui_thread = true;

    std::vector<std::jthread> posters;
    posters.reserve(threads);
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < calls_per_thread; ++i) {
                // t and i are copied because the loops have moved on by the time the call runs.
                ui.post([&, t, i] {
                    all_on_ui_thread = all_on_ui_thread && std::this_thread::get_id() == ui_id;
                    seen[t].push_back(i);
                    ++ran;
                });
            }
        });
    }
    // Waits for 8 * 500 = 4000 calls; a lost one would hang the test here.
    serve_events_until([&] { return ran == threads * calls_per_thread; });
    for (auto& poster : posters) poster.join();

    EXPECT_TRUE(all_on_ui_thread);
    // Order is checked per poster, 0 to 499; how the threads interleave is left open.
    for (int t = 0; t < threads; ++t) {
        std::vector<int> expected(calls_per_thread);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(seen[t], expected) << "thread " << t;
    }
}

TEST(UiThread, AFailingCallIsReportedAsBackgroundErrorAndLaterCallsStillRun) {
    Interpreter tcl;
    tcl.eval("proc bgerror {message} { lappend ::reported $message }");
    const UiThread ui(tcl.raw());
    std::vector<std::string> order;
    // Joined before any event is served, so post must return without waiting for its call.
    std::jthread([&] {
        ui.post([&] { order.emplace_back("first"); });
        ui.post([] { throw std::runtime_error("Failed: disk full"); });
        ui.post([&] { order.emplace_back("third"); });
    }).join();

    // Tcl runs bgerror from a later event, so two finished calls alone do not prove the report
    // arrived.
    serve_events_until([&] { return order.size() == 2 && tcl.eval("info exists ::reported").to_native() == "1"; });
    EXPECT_EQ(order, (std::vector<std::string>{"first", "third"}));
    // lappend built a list, so its one element, having spaces, comes back braced.
    EXPECT_EQ(tcl.eval("set ::reported").to_native(), "{Failed: disk full}");
}

TEST(UiThread, ACallThrowingWhatIsNoStdExceptionIsReportedToo) {
    Interpreter tcl;
    tcl.eval("proc bgerror {message} { set ::reported $message }");
    const UiThread ui(tcl.raw());
    std::jthread([&] { ui.post([] { throw 42; }); }).join();
    serve_events_until([&] { return tcl.eval("info exists ::reported").to_native() == "1"; });
    EXPECT_EQ(tcl.eval("set ::reported").to_native(),
              "a posted call failed with an exception that is no std::exception");
}

}  // namespace
