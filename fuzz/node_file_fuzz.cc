// GEcho's node files as the AreaFix requests look a node up. The input is a flag byte (bit 0:
// NODEFILE.GE is missing), the address looked up (four 16-bit numbers), NODEFILE.GEX as a
// length-prefixed part and then NODEFILE.GE. The address is looked up, and so is the address
// of the index's first entry, so that most inputs find something. Each result must be the one
// the index and the records give: the last of the whole 12-byte entries that carries all four
// numbers, read whole from NODEFILE.GE, and nothing when the record does not lie wholly inside.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "check.h"
#include "config/gecho_setup.h"
#include "config/node_file.h"
#include "input_parts.h"
#include "platform/testing/fake_host.h"
#include "scratch_drive.h"
#include "support/record_fields.h"
#include "testing/setup_record.h"

using namespace morvane;
using config::NodeRecord;

namespace {

constexpr std::size_t kAddressSize = 8;

NodeAddress AddressAt(std::string_view bytes, std::size_t at) {
  const record::ConstBytes b = record::BytesOf(bytes);
  return {record::GetU16(b, at), record::GetU16(b, at + 2), record::GetU16(b, at + 4),
          record::GetU16(b, at + 6)};
}

// What the lookup of `address` must give, read straight from the two files' bytes; nothing
// when no entry matches.
std::optional<NodeRecord> Expected(std::string_view index, std::optional<std::string_view> records,
                                   const NodeAddress& address) {
  const std::size_t entries =
      std::min(index.size(), config::kNodeIndexSize) / config::kNodeIndexEntrySize;
  std::optional<NodeRecord> result;
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = i * config::kNodeIndexEntrySize;
    if (AddressAt(index, at) != address) continue;
    const std::uint32_t offset = record::GetU32(record::BytesOf(index), at + 8);
    NodeRecord read;
    if (records && offset <= records->size() && records->size() - offset >= NodeRecord::kSize) {
      std::memcpy(read.bytes.data(), records->data() + offset, NodeRecord::kSize);
    }
    result = read;
  }
  return result;
}

void CheckLookup(config::GEchoSetup& setup, std::uint16_t count, std::string_view index,
                 std::optional<std::string_view> records, const NodeAddress& address) {
  const std::optional<NodeRecord> expected = Expected(index, records, address);
  const std::int16_t errorBefore = setup.ErrorCode();
  const NodeRecord found = setup.FindNodeRecord(address, count);
  if (!expected) {
    // An address the index does not hold finds nothing and never opens NODEFILE.GE, so its
    // absence is no error.
    FUZZ_CHECK(!found.Found() && setup.ErrorCode() == errorBefore);
    return;
  }
  FUZZ_CHECK(found.bytes == expected->bytes);
  FUZZ_CHECK(found.AreaFixPassword().size() <= NodeRecord::kPasswordWidth);
  if (!records) {
    FUZZ_CHECK(setup.ErrorCode() == config::kNodeRecordUnreadable);
    FUZZ_CHECK(setup.ErrorMessage().str() == "Unable to open NODEFILE.GE");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 + kAddressSize) return 0;
  const bool recordsMissing = (data[0] & 1) != 0;
  const NodeAddress wanted =
      AddressAt(std::string_view(reinterpret_cast<const char*>(data) + 1, kAddressSize), 0);
  fuzz::InputParts input(data + 1 + kAddressSize, size - 1 - kAddressSize);
  const std::string_view index = input.Next();
  const std::string_view rest = input.Rest();
  const std::optional<std::string_view> records =
      recordsMissing ? std::nullopt : std::optional<std::string_view>(rest);

  const fuzz::ScratchDrive drive;
  static const std::string setupBytes = fixtures::SetupBytes({});
  drive.Write("GECHO/SETUP.GE", setupBytes);
  drive.Write("GECHO/NODEFILE.GEX", index);
  if (records) {
    drive.Write("GECHO/NODEFILE.GE", *records);
  } else {
    std::error_code ignored;
    std::filesystem::remove("GECHO/NODEFILE.GE", ignored);
  }

  platform::testing::FakeHost dos(drive.dos());
  dos.SetEnv("GE", "C:\\GECHO");
  config::GEchoSetup setup(dos);
  setup.ReadSetup();
  FUZZ_CHECK(setup.ErrorCode() == 0);

  const std::uint16_t count = setup.LoadNodeIndex();
  FUZZ_CHECK(setup.ErrorCode() == 0);
  FUZZ_CHECK(count == std::min(index.size(), config::kNodeIndexSize) / config::kNodeIndexEntrySize);
  CheckLookup(setup, count, index, records, wanted);
  if (count > 0) CheckLookup(setup, count, index, records, AddressAt(index, 0));
  // Fewer entries than the index holds: only those are searched.
  if (count > 1) {
    const std::string_view first = index.substr(0, config::kNodeIndexEntrySize);
    const NodeAddress last = AddressAt(index, (count - 1) * config::kNodeIndexEntrySize);
    const std::optional<NodeRecord> expected = Expected(first, records, last);
    const NodeRecord found = setup.FindNodeRecord(last, 1);
    FUZZ_CHECK(expected ? found.bytes == expected->bytes : !found.Found());
  }
  setup.FreeNodeIndex();
  FUZZ_CHECK(!setup.FindNodeRecord(wanted, count).Found());
  return 0;
}
