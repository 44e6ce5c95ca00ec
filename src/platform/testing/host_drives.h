// The drives of a test's HostDos: C: is the host's root, so that a host path
// ("/tmp/x") is also a DOS path on the drive a path without a letter is on,
// and the drives the test maps besides.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/dos/drive_map.h"

namespace morvane::platform::testing {

inline DriveMap HostRootAsDriveC(std::initializer_list<DriveMap::Drive> more = {}) {
  std::vector<DriveMap::Drive> drives{{'C', "/"}};
  drives.insert(drives.end(), more.begin(), more.end());
  return DriveMap(drives);
}

}  // namespace morvane::platform::testing
