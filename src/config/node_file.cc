// The node-file lookups of GEchoSetup. Both node files belong to GEcho and are
// only read, so they are opened read-only and deny other programs nothing.
#include "config/node_file.h"

#include <string>

#include "config/gecho_setup.h"
#include "platform/dos/dos.h"
#include "support/file_utils.h"
#include "support/run_stop.h"

namespace morvane::config {

namespace {

constexpr std::uint8_t kNodeFileMode = platform::open_mode::kReadDenyNone;

}  // namespace

bool GEchoSetup::OpenNodeFile(std::string_view name, support::BoundFile& file) {
  support::BindFile(file, dos_, systemPath_.str() + std::string(name));
  if (support::OpenExistingRetry(file, 1, kNodeFileMode)) return true;
  failure_ = {file.name, support::LastIoError(), 0};
  return false;
}

std::uint16_t GEchoSetup::LoadNodeIndex() {
  nodeIndex_.reset();
  if (dos_.FreeMemory() < kNodeIndexSize) {
    SetError(kNodeIndexNoMemory, "Insuffecient memory.");
    return 0;
  }
  auto block = std::make_unique<std::array<std::uint8_t, kNodeIndexSize>>();
  support::BoundFile file;
  if (!OpenNodeFile("NODEFILE.GEX", file)) {
    SetError(kSetupError, "Unable to open NODEFILE.GEX");
    return 0;
  }
  std::uint16_t got = 0;
  if (!support::ReadBlockRetry(file, block->data(), kNodeIndexSize, got)) {
    StopOnIoError(support::LastIoError(), FileOperation::kRead, file.name);
  }
  StopOnIoError(file.Close(), FileOperation::kClose, file.name);
  nodeIndex_ = std::move(block);
  return static_cast<std::uint16_t>(got / kNodeIndexEntrySize);
}

NodeRecord GEchoSetup::FindNodeRecord(const NodeAddress& address, std::uint16_t count) {
  NodeRecord found;
  if (nodeIndex_ == nullptr) return found;
  const record::ConstBytes index(*nodeIndex_);
  const std::size_t entries = std::min<std::size_t>(count, kNodeIndexMaxEntries);
  for (std::size_t i = 0; i < entries; ++i) {
    const std::size_t at = i * kNodeIndexEntrySize;
    const NodeAddress entry{record::GetU16(index, at), record::GetU16(index, at + 2),
                            record::GetU16(index, at + 4), record::GetU16(index, at + 6)};
    if (entry != address) continue;
    support::BoundFile file;
    if (!OpenNodeFile("NODEFILE.GE", file)) {
      SetError(kNodeRecordUnreadable, "Unable to open NODEFILE.GE");
      break;
    }
    // The last matching entry decides; one whose record is not wholly in the file finds nothing.
    NodeRecord read;
    std::uint16_t got = 0;
    const bool whole = file.Seek(record::GetU32(index, at + 8)) == 0 &&
                       support::ReadBlockRetry(file, read.bytes.data(), NodeRecord::kSize, got) &&
                       got == NodeRecord::kSize;
    found = whole ? read : NodeRecord{};
    // A file that was only read loses nothing when its close fails.
    (void)file.Close();
  }
  return found;
}

void GEchoSetup::FreeNodeIndex() { nodeIndex_.reset(); }

}  // namespace morvane::config
