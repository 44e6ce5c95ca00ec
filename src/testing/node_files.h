// GEcho's node file pair for tests and the sample system: NODEFILE.GEX, the
// index of 12-byte entries (the address, then the offset of the node's record),
// and NODEFILE.GE, the records, laid out byte for byte at GEcho's offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/node_address.h"

namespace morvane::fixtures {

inline constexpr std::size_t kNodeIndexEntrySize = 12;
// Room each record takes in the NODEFILE.GE that WriteNodeFiles makes; more than the
// 91 bytes the program reads, as in GEcho's own files.
inline constexpr std::size_t kNodeRecordStride = 128;

struct NodeFileEntry {
  NodeAddress address;
  std::string areafixPassword;  // up to 17 bytes; 17 leave no NUL
  std::uint16_t firstWord = 1;  // 0 marks the record as empty
};

// One NODEFILE.GEX entry: an address and the offset of its record in NODEFILE.GE.
struct NodeIndexEntry {
  NodeAddress address;
  std::uint32_t offset = 0;
};

// A record of NODEFILE.GE, `size` bytes: the first word, the AreaFix password at byte
// 53 and zeros for the rest of GEcho's fields.
std::string NodeRecordBytes(const NodeFileEntry& node, std::size_t size = kNodeRecordStride);
// NODEFILE.GEX for these entries, in this order.
std::string NodeIndexBytes(const std::vector<NodeIndexEntry>& entries);

// Writes both files into `gechoDir`, one index entry and one record per entry, in the
// order given.
void WriteNodeFiles(const std::filesystem::path& gechoDir, const std::vector<NodeFileEntry>& nodes);

}  // namespace morvane::fixtures
