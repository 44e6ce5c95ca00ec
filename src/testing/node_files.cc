/*
 * Builds GEcho's node index and node records as byte strings and writes them as a matching pair.
 * The index and record builders can also be used alone, with offsets and sizes that fit no real
 * file.
 */
#include "testing/node_files.h"

#include <algorithm>

#include "support/record_fields.h"
#include "testing/write_file.h"

namespace morvane::fixtures {

std::string NodeRecordBytes(const NodeFileEntry& node, std::size_t size) {
  // Room for the password field even when the record is to be cut shorter.
  std::string bytes(std::max<std::size_t>(size, 70), '\0');
  record::PutU16(record::BytesOf(bytes), 0, node.firstWord);
  record::PutZText(record::BytesOf(bytes), 53, 17, node.areafixPassword);
  // Cut after filling, so a short record keeps the start of the password: size 60 leaves its first
  // 7 bytes.
  bytes.resize(size);
  return bytes;
}

std::string NodeIndexBytes(const std::vector<NodeIndexEntry>& entries) {
  std::string bytes(entries.size() * kNodeIndexEntrySize, '\0');
  const record::Bytes out = record::BytesOf(bytes);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = i * kNodeIndexEntrySize;
    record::PutU16(out, at, entries[i].address.zone);
    record::PutU16(out, at + 2, entries[i].address.net);
    record::PutU16(out, at + 4, entries[i].address.node);
    record::PutU16(out, at + 6, entries[i].address.point);
    record::PutU32(out, at + 8, entries[i].offset);
  }
  return bytes;
}

void WriteNodeFiles(const std::filesystem::path& gechoDir,
                    const std::vector<NodeFileEntry>& nodes) {
  std::string records;
  std::vector<NodeIndexEntry> entries;
  for (const NodeFileEntry& node : nodes) {
    // The size before appending is this record's offset: 0, then 128, then 256. Swapping these two
    // lines would point each entry one record too far.
    entries.push_back({node.address, static_cast<std::uint32_t>(records.size())});
    records += NodeRecordBytes(node);
  }
  WriteFile(gechoDir / "NODEFILE.GEX", NodeIndexBytes(entries));
  WriteFile(gechoDir / "NODEFILE.GE", records);
}

}  // namespace morvane::fixtures
