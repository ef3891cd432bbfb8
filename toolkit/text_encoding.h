#pragma once

#include <string>
#include <string_view>

// Tcl keeps text in its own form (characters beyond the BMP as surrogate pairs,
// NUL as C0 80), which is not UTF-8. These convert between it and the UTF-8 that
// the rest of the program and the operating system use. Tcl must be initialised.
std::string native_to_tcl(std::string_view native_text);
std::string tcl_to_native(std::string_view tcl_text);
