#pragma once

#include <string>

struct Tcl_Obj;

// One counted reference to a Tcl value. Text crossing this boundary is native
// UTF-8 on our side and goes through Tcl's encoding functions.
class TclObject {
public:
    explicit TclObject(Tcl_Obj* object);  // adds a reference; object must not be null
    TclObject(const char* native_text);
    TclObject(const std::string& native_text);
    TclObject(const TclObject& other);
    TclObject& operator=(const TclObject& other);
    ~TclObject();

    Tcl_Obj* get() const { return object; }
    std::string to_native() const;

private:
    Tcl_Obj* object;
};
