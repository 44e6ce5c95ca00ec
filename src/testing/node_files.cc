#include "testing/node_files.h"

#include <fstream>

#include "support/record_fields.h"

namespace morvane::fixtures {

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

}  // namespace

std::string NodeRecordBytes(const NodeFileNode& node, std::size_t size) {
  std::string bytes(std::max<std::size_t>(size, 70), '\0');
  record::PutU16(record::BytesOf(bytes), 0, node.firstWord);
  record::PutZText(record::BytesOf(bytes), 53, 17, node.password);
  bytes.resize(size);
  return bytes;
}

std::string NodeIndexBytes(const std::vector<NodeIndexEntry>& entries) {
  std::string bytes(entries.size() * 12, '\0');
  const record::Bytes out = record::BytesOf(bytes);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const NodeIndexEntry& e = entries[i];
    record::PutU16(out, i * 12, e.address.zone);
    record::PutU16(out, i * 12 + 2, e.address.net);
    record::PutU16(out, i * 12 + 4, e.address.node);
    record::PutU16(out, i * 12 + 6, e.address.point);
    record::PutU32(out, i * 12 + 8, e.offset);
  }
  return bytes;
}

void WriteNodeFiles(const std::filesystem::path& directory,
                    const std::vector<NodeFileNode>& nodes) {
  std::string records;
  std::vector<NodeIndexEntry> entries;
  for (const NodeFileNode& node : nodes) {
    entries.push_back({node.address, static_cast<std::uint32_t>(records.size())});
    records += NodeRecordBytes(node);
  }
  WriteFile(directory / "NODEFILE.GE", records);
  WriteFile(directory / "NODEFILE.GEX", NodeIndexBytes(entries));
}

}  // namespace morvane::fixtures
