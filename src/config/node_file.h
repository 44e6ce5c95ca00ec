// GEcho's node file: one record per connected node in NODEFILE.GE, found
// through the address index NODEFILE.GEX, both in GEcho's system directory.
// The program needs one field of a record, the password the node's AreaFix
// expects. The lookups are operations of GEchoSetup (node_file.cc).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/record_fields.h"

namespace morvane::config {

// NODEFILE.GEX: entries of zone, net, node, point (16-bit each) and the 32-bit
// offset of the node's record in NODEFILE.GE. Only the first 60,000 bytes
// (5,000 entries) are read.
inline constexpr std::size_t kNodeIndexSize = 60000;
inline constexpr std::size_t kNodeIndexEntrySize = 12;
inline constexpr std::size_t kNodeIndexMaxEntries = kNodeIndexSize / kNodeIndexEntrySize;
inline constexpr std::int16_t kNodeIndexNoMemory = 250;
inline constexpr std::int16_t kNodeRecordUnreadable = 250;

// The first 91 bytes of a node's record in NODEFILE.GE.
struct NodeRecord {
  static constexpr std::size_t kSize = 91;
  static constexpr std::size_t kPasswordAt = 53;
  static constexpr std::size_t kPasswordWidth = 17;

  std::array<std::uint8_t, kSize> bytes{};

  // Every real record has a non-zero first word; 0 means no record was found.
  bool Found() const { return record::GetU16(bytes, 0) != 0; }
  // The AreaFix password: the characters before the first NUL, all 17 when there is none.
  std::string_view AreaFixPassword() const {
    return record::GetZText(bytes, kPasswordAt, kPasswordWidth);
  }
};

}  // namespace morvane::config
