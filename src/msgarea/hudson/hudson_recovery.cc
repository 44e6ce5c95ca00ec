// What a writer killed in the middle of SaveMessage leaves, made whole again when the base is
// opened. SaveMessage appends the index entry first, marked deleted; then the to-entry, the
// header and the text; then it writes the counters; last it gives the index entry its number.
// A killed save therefore leaves, at the end of the base, either
//   - an index entry marked deleted, and perhaps a to-entry, but no header: record counts that
//     disagree the way nothing else makes them disagree; or
//   - a whole record set whose index entry is marked deleted while its header is not: no
//     delete makes that, since a delete marks the header first.
// No reader ever saw such a message and its save never returned: its records are cut off, its
// text too when it is the last of MSGTXT.BBS, and counters already written for it are counted
// back. All of it happens under the lock, when no writer is at work; a base that is
// inconsistent in any other way is refused.
#include "msgarea/hudson/hudson_area.h"
#include "support/record_fields.h"

namespace morvane::msgarea::hudson {

using record::GetU16;
using record::GetU8;

bool HudsonArea::ReadRecord(BaseFile& file, std::int64_t record, std::uint8_t* destination) {
  std::uint16_t got = 0;
  return file.Seek(record) == 0 && file.Read(destination, 1, got) == 0 && got == 1;
}

// Record counts that disagree are also what a reader sees while another program is in the
// middle of its appends: under the lock that program has finished.
Status HudsonArea::AcceptUnderLock() {
  if (info_.Lock(kLockOffset) != 0) return kBaseInconsistent;
  std::int64_t headers = 0;
  std::int64_t toEntries = 0;
  std::int64_t entries = 0;
  Status status = 0;
  KeepFirst(status, header_.Records(headers));
  KeepFirst(status, toIndex_.Records(toEntries));
  KeepFirst(status, index_.Records(entries));
  if (status == 0 && (headers != entries || toEntries != entries)) {
    std::array<std::uint8_t, kIndexEntrySize> last{};
    const bool halfAppended = headers <= toEntries && toEntries <= entries &&
                              entries == headers + 1 && ReadRecord(index_, headers, last.data()) &&
                              GetU16(last, index_entry::kNumber) == kDeletedNumber;
    if (halfAppended) {
      KeepFirst(status, index_.CutAfter(headers));
      KeepFirst(status, toIndex_.CutAfter(headers));
    } else {
      status = kBaseInconsistent;
    }
  }
  KeepFirst(status, info_.Unlock(kLockOffset));
  return status;
}

Status HudsonArea::FinishCrashedSave() {
  // Without the lock first: the common case costs two reads.
  auto lastIsCrashed = [this](std::int64_t& records, HeaderRecord& header) {
    std::array<std::uint8_t, kIndexEntrySize> entry{};
    return header_.Records(records) == 0 && records > 0 &&
           ReadRecord(index_, records - 1, entry.data()) &&
           GetU16(entry, index_entry::kNumber) == kDeletedNumber &&
           ReadRecord(header_, records - 1, header.data()) &&
           (GetU8(header, header::kMsgFlags) & msg_flag::kDeleted) == 0;
  };
  std::int64_t records = 0;
  HeaderRecord header{};
  if (!lastIsCrashed(records, header)) return 0;
  if (info_.Lock(kLockOffset) != 0) return 0;  // a writer at work: leave it
  Status status = 0;
  InfoRecord counters{};
  if (lastIsCrashed(records, header) && ReadRecord(info_, 0, counters.data())) {
    const std::uint16_t number = GetU16(header, header::kNumber);
    const std::uint8_t board = GetU8(header, header::kBoard);
    // The counters were written when the highest number already is this message's.
    if (GetU16(counters, info::kHighest) == number) {
      CountDown(counters, info::kActive);
      if (IsCountedBoard(board)) CountDown(counters, info::BoardCount(board));
      KeepFirst(status, info_.Seek(0));
      KeepFirst(status, info_.Write(counters.data(), 1));
    }
    std::int64_t blocks = 0;
    const std::int64_t textEnd =
        GetU16(header, header::kFirstBlock) + std::int64_t{GetU16(header, header::kBlocks)};
    if (text_.Records(blocks) == 0 && blocks == textEnd) {
      KeepFirst(status, text_.CutAfter(GetU16(header, header::kFirstBlock)));
    }
    KeepFirst(status, index_.CutAfter(records - 1));
    KeepFirst(status, toIndex_.CutAfter(records - 1));
    KeepFirst(status, header_.CutAfter(records - 1));
  }
  KeepFirst(status, info_.Unlock(kLockOffset));
  return status;
}

}  // namespace morvane::msgarea::hudson
