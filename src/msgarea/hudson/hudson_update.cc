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
  const std::int64_t record = header_.Position();
  if (const Status status = header_.Write(current_.data(), 1)) return status;
  HeaderWritten(record, current_);
  if (const Status status = toIndex_.Write(toEntry.data(), 1)) return status;
  return index_.Write(indexEntry.data(), 1);
}

// Lets go of the lock without writing the counters: nothing was saved under it. Counters
// the lock's settling put right stay unwritten, so the next lock counts the index again.
void HudsonArea::ReleaseLock() {
  if (!locked_) return;
  if (countersChanged_) indexCounted_ = false;
  locked_ = false;
  headerUnderLock_.reset();
  (void)info_.Unlock(kLockOffset);  // on the handle we hold: closing it releases it anyway
}

// The index entry decides whether the message is deleted: a delete is done once its index
// entry is written, and the counters go down only for an entry that was live. A delete whose
// records do not reach the base leaves the message live, in the base and in memory, so
// TestDeleted tells whether it is deleted. A caller that holds the lock keeps it.
void HudsonArea::DeleteMessage() {
  const bool wasLocked = locked_;
  changeError_ = 0;
  if (!LockArea()) return;
  deleted_ = true;
  auto finish = [this, wasLocked] {
    if (wasLocked) {
      (void)WriteCounters();  // one that fails is settled under the next lock
    } else {
      (void)UnlockArea();
    }
  };
  const HeaderRecord before = current_;
  // The change is made to the copy on disk, as it is under the lock.
  HeaderRecord onDisk = current_;
  // The entries as they stand, to be put back when the delete is not written whole.
  std::array<std::uint8_t, kToEntrySize> toEntry{};
  std::array<std::uint8_t, kIndexEntrySize> indexEntry{};
  const bool read = (headerUnderLock_ == record_ || ReadRecord(header_, record_, onDisk.data())) &&
                    ReadRecord(toIndex_, record_, toEntry.data()) &&
                    ReadRecord(index_, record_, indexEntry.data());
  const std::uint8_t board = GetU8(onDisk, header::kBoard);
  // A board without counters to keep is left alone.
  if (!read || !IsCountedBoard(board)) {
    changeError_ = read ? kBoardOutOfRange : ReadFailure();
    finish();
    return;
  }
  const bool live = GetU16(indexEntry, index_entry::kNumber) != kDeletedNumber;
  current_ = onDisk;
  SetMsgFlag(msg_flag::kDeleted, true);
  changeError_ = SeekFilesToRecord(record_);
  if (changeError_ == 0) changeError_ = WriteRecords(kDeletedToName, kDeletedNumber, board);
  if (changeError_ == 0) {
    headerUnderLock_ = record_;
    if (live) {
      CountDown(counters_, info::kActive);
      CountDown(counters_, info::BoardCount(board));
      countersChanged_ = true;
    }
    finish();  // the records say deleted even when the counters could not be written
    return;
  }
  // A write cut short (a full disk, a file size limit) may have changed a record in part:
  // each is written back as it was, so that the records agree again as they did before.
  bool putBack = true;
  for (auto [file, bytes] : {std::pair<BaseFile*, const std::uint8_t*>{&header_, onDisk.data()},
                             {&toIndex_, toEntry.data()},
                             {&index_, indexEntry.data()}}) {
    putBack = file->Seek(record_) == 0 && file->Write(bytes, 1) == 0 && putBack;
  }
  headerUnderLock_.reset();
  current_ = before;
  if (live) {
    // Records not put back, or a header that said deleted already, are put back to live once
    // writing works again, under this lock or a later one.
    if (!putBack || (GetU8(onDisk, header::kMsgFlags) & msg_flag::kDeleted) != 0) {
      NoteCutShortDelete(record_);
    }
    SetMsgFlag(msg_flag::kDeleted, false);
  }
  finish();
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
