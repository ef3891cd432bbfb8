#include "toolkit/text_encoding.h"

#include <tcl.h>

namespace {

// File names are UTF-8 bytes whatever the locale says, so the encoding is fixed
// rather than Tcl's system encoding.
Tcl_Encoding utf8() {
    static const Tcl_Encoding encoding = Tcl_GetEncoding(nullptr, "utf-8");
    return encoding;
}

std::string take(Tcl_DString& converted) {
    std::string text(Tcl_DStringValue(&converted), static_cast<std::size_t>(Tcl_DStringLength(&converted)));
    Tcl_DStringFree(&converted);
    return text;
}

}  // namespace

std::string native_to_tcl(std::string_view native_text) {
    Tcl_DString converted;
    Tcl_ExternalToUtfDString(utf8(), native_text.data(), static_cast<int>(native_text.size()), &converted);
    return take(converted);
}

std::string tcl_to_native(std::string_view tcl_text) {
    Tcl_DString converted;
    Tcl_UtfToExternalDString(utf8(), tcl_text.data(), static_cast<int>(tcl_text.size()), &converted);
    return take(converted);
}
