// Linked into every test program: the conversions of its tests, and the
// programs they start, keep their lock files and records in a folder of this
// test process's own (the runtime and state folders; on Windows the local
// application data folder), so that no test meets a user's or another test's. The programs a test
// starts share it, as the copies a user runs share theirs.

#include <cstdlib>

#include "helpers/test_support.h"

namespace {

struct PrivateRuntimeFolder {
    test_support::TempDirectory folder;
#ifdef _WIN32
    PrivateRuntimeFolder() {
        SetEnvironmentVariableW(L"LOCALAPPDATA", folder.path().c_str());
    }
#else
    PrivateRuntimeFolder() {
        setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
        setenv("XDG_STATE_HOME", (folder.path() / "state").c_str(), 1);
    }
#endif
};
const PrivateRuntimeFolder private_runtime_folder;

}  // namespace
