// Linked into every test program: the conversions of its tests, and the
// programs they start, keep their lock files in a runtime folder of this test
// process's own, so that no test meets a user's lock files or another test's.
// The programs a test starts share it, as the copies a user runs share theirs.

#include <cstdlib>

#include "helpers/test_support.h"

namespace {

struct PrivateRuntimeFolder {
    test_support::TempDirectory folder;
    PrivateRuntimeFolder() { setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1); }
};
const PrivateRuntimeFolder private_runtime_folder;

}  // namespace
