// The road of a drop's data up to the worker: split as a Tcl list, then each
// element normalised. Data that is not a list must fail with TclError only.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "fuzz/path_properties.h"
#include "toolkit/interpreter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Interpreter tcl;  // Tcl only: splitting needs no window
    std::vector<std::string> elements;
    try {
        elements = tcl.split_list(TclObject(std::string(reinterpret_cast<const char*>(data), size)));
    } catch (const TclError&) {
        return 0;
    }

    // Text that came out of Tcl goes back in unchanged: a list built from the
    // elements splits into the same elements.
    tcl.eval("set ::rebuilt {}");
    for (const auto& element : elements) tcl.call({"lappend", "::rebuilt", element});
    FUZZ_CHECK(tcl.split_list(tcl.eval("set ::rebuilt")) == elements);

    for (const auto& element : elements) check_normalized_path(element, native_path_rules);
    return 0;
}
