// DOS path texts ("C:\GECHO\BAD\123.MSG") taken apart and placed on the host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/drive_map.h"

namespace morvane::platform {

// A DOS path with its drive mapped, "." dropped and ".." applied.
struct DosPath {
  // The drive the path starts on ("C:\X", or "\X" on the current drive); 0
  // for a path from the current directory.
  char drive = 0;
  // The host folder the components start from: the folder of the drive, empty
  // for the current directory.
  std::string base;
  std::vector<std::string> directories;  // the components before the last one
  std::string name;  // the last component; empty when the path names a directory
};

// Splits `text` on "\" and "/". A leading "L:" is the folder `drives` maps L:
// to, and a path with a drive always starts at that folder's root. A path that
// starts with a separator starts at the root of the current drive. Other paths
// are relative to the current directory. ".." never climbs above a drive's
// root, nor above the current directory where no mapped drive holds it, so a
// path never leads off the mapped drives and the current directory. A drive
// without a folder answers 15, with `path.drive` naming it.
[[nodiscard]] DosError ParseDosPath(const DriveMap& drives, std::string_view text, DosPath& path);

// The host path of `name` inside `folder` ("" is the current directory, and an
// empty name the folder itself).
std::string HostJoin(std::string_view folder, std::string_view name);

// The host folder of the directories of `path`, spelled as given.
std::string SpelledFolder(const DosPath& path);

}  // namespace morvane::platform
