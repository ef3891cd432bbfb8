#include "toolkit/tcl_object.h"

#include <tcl.h>

#include <utility>

#include "toolkit/text_encoding.h"

namespace {

Tcl_Obj* new_string_object(const std::string& native_text) {
    const auto text = native_to_tcl(native_text);
    return Tcl_NewStringObj(text.data(), static_cast<int>(text.size()));
}

}  // namespace

TclObject::TclObject(Tcl_Obj* value) : object(value) {
    Tcl_IncrRefCount(object);
}

TclObject::TclObject(const char* native_text) : TclObject(new_string_object(native_text)) {}

TclObject::TclObject(const std::string& native_text) : TclObject(new_string_object(native_text)) {}

TclObject::TclObject(const TclObject& other) : TclObject(other.object) {}

TclObject& TclObject::operator=(const TclObject& other) {
    TclObject copy(other);
    std::swap(object, copy.object);
    return *this;
}

TclObject::~TclObject() {
    Tcl_DecrRefCount(object);
}

std::string TclObject::to_native() const {
    int length = 0;
    const char* text = Tcl_GetStringFromObj(object, &length);
    return tcl_to_native(std::string(text, static_cast<std::size_t>(length)));
}
