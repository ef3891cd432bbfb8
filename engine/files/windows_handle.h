#pragma once

#include <memory>

#include "engine/files/text_windows.h"

// A handle closed when it goes out of scope; null and INVALID_HANDLE_VALUE,
// the two "none" values of the Windows API, are not closed.
struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;
