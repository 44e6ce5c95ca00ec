/*
 * Carries out the transfers, locking and resizing of one base file through the support calls,
 * returning their failures as DOS error codes. Create and Open start at record 0; Read and Write
 * advance position_ by the records moved, so successive calls continue without a Seek.
 */
#include "msgarea/hudson/base_file.h"

namespace morvane::msgarea::hudson {

namespace dos_error = platform::dos_error;
using platform::DosError;

DosError BaseFile::Create() {
  position_ = 0;
  return support::CreateFile(file_, recordSize_);
}

DosError BaseFile::Open(bool writable) {
  position_ = 0;
  const std::uint8_t mode =
      writable ? platform::open_mode::kReadWriteDenyNone : platform::open_mode::kReadDenyNone;
  return support::OpenExistingRetry(file_, recordSize_, mode) ? dos_error::kNone
                                                              : support::LastIoError();
}

DosError BaseFile::Close() { return file_.Close(); }

DosError BaseFile::Seek(std::int64_t record) {
  if (!IsOpen()) return dos_error::kInvalidHandle;
  // Not checked against the file's size, so a record past the end is accepted here.
  position_ = record;
  return dos_error::kNone;
}

DosError BaseFile::SeekToEnd() {
  std::int64_t records = 0;
  const DosError code = Records(records);
  if (code == dos_error::kNone) position_ = records;
  return code;
}

DosError BaseFile::Records(std::int64_t& records) { return file_.Size(records); }

DosError BaseFile::Read(void* destination, std::uint16_t count, std::uint16_t& got) {
  const bool ok = support::ReadBlockAtRetry(file_, position_, destination, count, got);
  // Moves by what arrived, even on failure: from 10, asking for 5 and getting 3 leaves 13.
  position_ += got;
  return ok ? dos_error::kNone : support::LastIoError();
}

DosError BaseFile::Write(const void* source, std::uint16_t count) {
  if (!support::WriteBlockAtRetry(file_, position_, source, count)) return support::LastIoError();
  // Reached only on success; a failed write leaves the position for a repeat.
  position_ += count;
  return dos_error::kNone;
}

DosError BaseFile::CutAfter(std::int64_t records) {
  // Truncate cuts at the handle's own position, which position_ does not move; position_ itself
  // stays unchanged.
  if (const DosError code = file_.Seek(records)) return code;
  return file_.handle->Truncate();
}

DosError BaseFile::Lock(std::uint32_t offset) { return support::LockRegionRetry(file_, offset, 1); }

DosError BaseFile::Unlock(std::uint32_t offset) { return support::UnlockRegion(file_, offset, 1); }

}  // namespace morvane::msgarea::hudson
