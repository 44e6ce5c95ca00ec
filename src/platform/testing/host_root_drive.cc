// Linked into every test binary: unless a test's environment maps it, drive C:
// is the host's root, so that a host path ("/tmp/x") is also a DOS path, on the
// drive a path without a letter is on.
#include <cstdlib>

namespace {

const bool kHostRootIsDriveC = setenv("MORVANE_DRIVE_C", "/", 0) == 0;

}  // namespace
