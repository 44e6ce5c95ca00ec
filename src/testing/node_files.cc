#include "testing/node_files.h"

#include "support/record_fields.h"
#include "testing/write_file.h"

namespace morvane::fixtures {

void WriteNodeFiles(const std::filesystem::path& gechoDir,
                    const std::vector<NodeFileEntry>& nodes) {
  using namespace record;
  std::string index;
  std::string records;
  for (const NodeFileEntry& entry : nodes) {
    std::string indexEntry(kNodeIndexEntrySize, '\0');
    const Bytes e = BytesOf(indexEntry);
    PutU16(e, 0, entry.address.zone);
    PutU16(e, 2, entry.address.net);
    PutU16(e, 4, entry.address.node);
    PutU16(e, 6, entry.address.point);
    PutU32(e, 8, static_cast<std::uint32_t>(records.size()));
    index += indexEntry;

    std::string nodeRecord(kNodeRecordSize, '\0');
    PutU16(BytesOf(nodeRecord), 0, 1);
    PutZText(BytesOf(nodeRecord), 53, 17, entry.areafixPassword);
    records += nodeRecord;
  }
  WriteFile(gechoDir / "NODEFILE.GEX", index);
  WriteFile(gechoDir / "NODEFILE.GE", records);
}

}  // namespace morvane::fixtures
