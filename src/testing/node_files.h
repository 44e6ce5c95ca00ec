// GEcho's node file pair for tests and the sample system: NODEFILE.GEX, the
// index of 12-byte entries (the address, then the offset of the node's record),
// and NODEFILE.GE, the records.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/node_address.h"

namespace morvane::fixtures {

inline constexpr std::size_t kNodeIndexEntrySize = 12;
inline constexpr std::size_t kNodeRecordSize = 91;

struct NodeFileEntry {
  NodeAddress address;
  std::string areafixPassword;
};

// Writes both files into `gechoDir`, one index entry and one record per entry,
// in the order given. A record holds just what the AreaFix lookup reads: a
// non-zero first word and the password at byte 53; the rest is zero.
void WriteNodeFiles(const std::filesystem::path& gechoDir, const std::vector<NodeFileEntry>& nodes);

}  // namespace morvane::fixtures
