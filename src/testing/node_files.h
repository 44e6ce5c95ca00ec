// GEcho node files for tests: NODEFILE.GEX index entries and NODEFILE.GE
// records, laid out byte for byte at GEcho's offsets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/node_address.h"

namespace morvane::fixtures {

// Room each record takes in the NODEFILE.GE that WriteNodeFiles makes; more than the
// 91 bytes the program reads, as in GEcho's own files.
inline constexpr std::size_t kNodeRecordStride = 128;

// One NODEFILE.GEX entry: an address and the offset of its record in NODEFILE.GE.
struct NodeIndexEntry {
  NodeAddress address;
  std::uint32_t offset = 0;
};

// A node as both files hold it.
struct NodeFileNode {
  NodeAddress address;
  std::string password;         // up to 17 bytes; 17 leave no NUL
  std::uint16_t firstWord = 1;  // 0 marks a record as empty
};

// Bytes of a record in NODEFILE.GE: the first word, the AreaFix password at 53 and
// the rest of GEcho's fields as zeros, `size` bytes in all.
std::string NodeRecordBytes(const NodeFileNode& node, std::size_t size = kNodeRecordStride);
// Bytes of NODEFILE.GEX for these entries, in this order.
std::string NodeIndexBytes(const std::vector<NodeIndexEntry>& entries);

// Writes NODEFILE.GE with the nodes' records one after another and NODEFILE.GEX with
// one entry per node, in order, into `directory`.
void WriteNodeFiles(const std::filesystem::path& directory, const std::vector<NodeFileNode>& nodes);

}  // namespace morvane::fixtures
