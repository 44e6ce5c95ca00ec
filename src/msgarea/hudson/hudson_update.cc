// Changing a stored message: deleting it under the lock, or writing its header back.
#include <array>
#include <utility>

#include "msgarea/hudson/hudson_area.h"
#include "support/record_fields.h"

namespace morvane::msgarea::hudson {

using record::GetU16;
using record::GetU8;
using record::PutU16;
using record::PutU8;

Status HudsonArea::WriteRecords(std::string_view toName, std::uint16_t number, std::uint8_t board) {
  std::array<std::uint8_t, kToEntrySize> toEntry{};
  record::PutPText(toEntry, 0, kNameCapacity, toName);
  std::array<std::uint8_t, kIndexEntrySize> indexEntry{};
  PutU16(indexEntry, index_entry::kNumber, number);
  PutU8(indexEntry, index_entry::kBoard, board);
  if (const Status status = header_.Write(current_.data(), 1)) return status;
  if (const Status status = toIndex_.Write(toEntry.data(), 1)) return status;
  return index_.Write(indexEntry.data(), 1);
}

// Lets go of the lock without writing the counters: nothing was changed under it.
void HudsonArea::ReleaseLock() {
  if (!locked_) return;
  locked_ = false;
  (void)info_.Unlock(kLockOffset);  // on the handle we hold: closing it releases it anyway
}

// A delete whose records do not reach the base leaves the header and counters in memory as
// they were, so TestDeleted tells whether the message is deleted.
void HudsonArea::DeleteMessage() {
  if (!LockArea()) return;
  const HeaderRecord before = current_;
  const InfoRecord countersBefore = counters_;
  // The change is made to the copy on disk, as it is under the lock.
  HeaderRecord onDisk{};
  if (!ReadRecord(header_, record_, onDisk.data())) {
    ReleaseLock();
    return;
  }
  const std::uint8_t board = GetU8(onDisk, header::kBoard);
  // The entries as they stand, to be put back when the delete is not written whole. A board
  // without counters to keep is left alone.
  std::array<std::uint8_t, kToEntrySize> toEntry{};
  std::array<std::uint8_t, kIndexEntrySize> indexEntry{};
  if (!IsCountedBoard(board) || !ReadRecord(toIndex_, record_, toEntry.data()) ||
      !ReadRecord(index_, record_, indexEntry.data())) {
    ReleaseLock();
    return;
  }
  current_ = onDisk;
  if (!TestDeleted()) {
    CountDown(counters_, info::kActive);
    CountDown(counters_, info::BoardCount(board));
  }
  SetMsgFlag(msg_flag::kDeleted, true);
  const bool written =
      SeekFilesToRecord(record_) == 0 && WriteRecords(kDeletedToName, kDeletedNumber, board) == 0;
  if (written) {
    UnlockArea();  // the records say deleted even when the counters could not be written
    return;
  }
  // A write cut short (a full disk, a file size limit) may have changed a record in part:
  // each is written back as it was, so that the records agree again as they did before.
  // Best effort: the bytes that the failed write did change lie where the rewrite reaches.
  for (auto [file, bytes] : {std::pair<BaseFile*, const std::uint8_t*>{&header_, onDisk.data()},
                             {&toIndex_, toEntry.data()},
                             {&index_, indexEntry.data()}}) {
    if (file->Seek(record_) == 0) (void)file->Write(bytes, 1);
  }
  ReleaseLock();
  current_ = before;
  counters_ = countersBefore;
}

void HudsonArea::UpdateHeader() {
  if (SeekFilesToRecord(record_) != 0) return;
  std::string toName = TestReceived() ? std::string(kReceivedToName) : GetToName();
  std::uint16_t number = GetU16(current_, header::kNumber);
  if (TestDeleted()) {
    toName = kDeletedToName;
    number = kDeletedNumber;
  }
  WriteRecords(toName, number, GetU8(current_, header::kBoard));
}

}  // namespace morvane::msgarea::hudson
