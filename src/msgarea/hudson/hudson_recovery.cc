// What programs killed in the middle of a change leave in a base, and how the area copes.
//
// Our save appends the index entry first, marked deleted, then the to-entry, the header and the
// text, and gives the index entry its number last. A killed save leaves at the end an index
// entry marked deleted and perhaps a to-entry without a header, or a whole record set whose
// index entry is marked deleted. Readers take such a base as it is: only a live index entry
// makes a message. Our writer, under the lock before its next save, cuts off the records that
// have no header and marks a whole set deleted in full; neither holds a message.
//
// A delete writes the header, the to-entry and the index entry, then the counters. One cut short
// leaves a header marked deleted while the index holds the message live, or the counters one
// high. The index decides: the first lock the area takes counts the index, and every lock puts
// the header and to-entry of such a message back to live. Nothing that holds a message is cut
// off.
#include <algorithm>
#include <vector>

#include "msgarea/hudson/hudson_area.h"
#include "support/record_fields.h"

namespace morvane::msgarea::hudson {

using record::GetU16;
using record::GetU8;
using record::PutU16;

namespace {

// Entries of MSGIDX.BBS read at a time when it is counted: 8 KiB.
constexpr std::uint16_t kCountEntries = 2730;
// Deletes cut short noted for putting back; more than this in one scan is not a crash.
constexpr std::size_t kMaxCutShort = 256;

// The records of the three files that hold one record a message.
struct RecordCounts {
  std::int64_t headers = 0;
  std::int64_t toEntries = 0;
  std::int64_t entries = 0;

  bool Agree() const { return headers == entries && toEntries == entries; }
  // What our own killed save leaves: one index entry more than headers, and perhaps its
  // to-entry. A header without an index entry is refused, as any other disagreement.
  bool UnfinishedAppend() const {
    return entries == headers + 1 && headers <= toEntries && toEntries <= entries;
  }
};

Status CountRecords(BaseFile& header, BaseFile& toIndex, BaseFile& index, RecordCounts& counts) {
  Status status = 0;
  KeepFirst(status, header.Records(counts.headers));
  KeepFirst(status, toIndex.Records(counts.toEntries));
  KeepFirst(status, index.Records(counts.entries));
  return status;
}

}  // namespace

bool HudsonArea::ReadRecord(BaseFile& file, std::int64_t record, std::uint8_t* destination) {
  std::uint16_t got = 0;
  return file.Seek(record) == 0 && file.Read(destination, 1, got) == 0 && got == 1;
}

Status HudsonArea::ReadFailure() {
  const Status code = support::LastIoError();
  return code != 0 ? code : platform::dos_error::kDiskReadError;
}

// Record counts that disagree are also what a reader sees while another program is in the
// middle of its appends: under the lock that program has finished. What a killed writer left
// is read as it is; a base broken in any other way is refused. Nothing is written.
Status HudsonArea::AcceptUnderLock() {
  if (info_.Lock(kLockOffset) != 0) return kBaseInconsistent;
  RecordCounts counts;
  Status status = CountRecords(header_, toIndex_, index_, counts);
  if (status == 0 && !counts.Agree()) {
    // Its index entry, without a header, must not make a message.
    std::array<std::uint8_t, kIndexEntrySize> last{};
    if (!counts.UnfinishedAppend() || !ReadRecord(index_, counts.headers, last.data()) ||
        GetU16(last, index_entry::kNumber) != kDeletedNumber) {
      status = kBaseInconsistent;
    }
  }
  KeepFirst(status, info_.Unlock(kLockOffset));
  return status;
}

// Under the writer's lock, before its appends: the records of an unfinished append are cut
// off so that the three files agree again, and a record set that our own killed save left
// whole but for its index entry is marked deleted in full. The counters are then those of the
// index.
Status HudsonArea::MendTail() {
  RecordCounts counts;
  Status status = CountRecords(header_, toIndex_, index_, counts);
  if (status != 0) return status;
  std::int64_t headers = counts.headers;
  bool mended = false;
  if (!counts.Agree()) {
    if (!counts.UnfinishedAppend()) return kBaseInconsistent;
    const std::int64_t whole = std::min({counts.headers, counts.toEntries, counts.entries});
    KeepFirst(status, index_.CutAfter(whole));
    KeepFirst(status, toIndex_.CutAfter(whole));
    KeepFirst(status, header_.CutAfter(whole));
    if (status != 0) return status;
    headers = whole;
    mended = true;
  }
  std::array<std::uint8_t, kIndexEntrySize> entry{};
  HeaderRecord header{};
  if (headers > 0 && ReadRecord(index_, headers - 1, entry.data()) &&
      GetU16(entry, index_entry::kNumber) == kDeletedNumber &&
      ReadRecord(header_, headers - 1, header.data()) &&
      (GetU8(header, header::kMsgFlags) & msg_flag::kDeleted) == 0) {
    header[header::kMsgFlags] |= msg_flag::kDeleted;
    std::array<std::uint8_t, kToEntrySize> toEntry{};
    record::PutPText(toEntry, 0, kNameCapacity, kDeletedToName);
    if (header_.Seek(headers - 1) == 0) status = header_.Write(header.data(), 1);
    if (status == 0 && toIndex_.Seek(headers - 1) == 0) status = toIndex_.Write(toEntry.data(), 1);
    // Text the save did not get to write becomes empty blocks, so that no new text lies
    // under the deleted header.
    const std::int64_t textEnd =
        std::int64_t{GetU16(header, header::kFirstBlock)} + GetU16(header, header::kBlocks);
    std::int64_t blocks = 0;
    if (status == 0) status = text_.Records(blocks);
    const std::array<std::uint8_t, kBlockSize> empty{};
    for (; status == 0 && blocks < textEnd; ++blocks) {
      if ((status = text_.Seek(blocks)) == 0) status = text_.Write(empty.data(), 1);
    }
    if (status != 0) return status;
    mended = true;
  }
  if (mended) DropReadAhead();
  if (mended && CountIndex(counters_)) countersChanged_ = true;
  return 0;
}

bool HudsonArea::CountIndex(InfoRecord& counters) {
  std::vector<std::uint8_t> chunk(kCountEntries * kIndexEntrySize);
  std::uint32_t active = 0;
  std::array<std::uint32_t, kBoardCount + 1> boards{};
  std::uint16_t got = 0;
  for (std::int64_t at = 0;; at += got) {
    if (index_.Seek(at) != 0 || index_.Read(chunk.data(), kCountEntries, got) != 0) return false;
    for (std::size_t e = 0; e < got * kIndexEntrySize; e += kIndexEntrySize) {
      if (GetU16(chunk, e + index_entry::kNumber) == kDeletedNumber) continue;
      ++active;
      const std::uint8_t board = GetU8(chunk, e + index_entry::kBoard);
      if (IsCountedBoard(board)) ++boards[board];
    }
    if (got < kCountEntries) break;
  }
  auto word = [](std::uint32_t n) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(n, 0xFFFF));
  };
  PutU16(counters, info::kActive, word(active));
  for (std::uint16_t b = 1; b <= kBoardCount; ++b)
    PutU16(counters, info::BoardCount(b), word(boards[b]));
  return true;
}

void HudsonArea::SettleUnderLock() {
  if (!indexCounted_) {
    InfoRecord counted = counters_;
    if (CountIndex(counted)) {
      indexCounted_ = true;
      if (counted != counters_) {
        counters_ = counted;
        countersChanged_ = true;
      }
    }
  }
  PutBackCutShortDeletes();
}

void HudsonArea::NoteCutShortDelete(std::uint16_t record) {
  if (cutShortDeletes_.size() < kMaxCutShort &&
      std::find(cutShortDeletes_.begin(), cutShortDeletes_.end(), record) ==
          cutShortDeletes_.end()) {
    cutShortDeletes_.push_back(record);
  }
}

// A header marked deleted whose index entry is still live gets its mark taken off again, and
// its to-entry the addressee back; one that cannot be written stays noted.
void HudsonArea::PutBackCutShortDeletes() {
  std::vector<std::uint16_t> left;
  for (const std::uint16_t record : cutShortDeletes_) {
    std::array<std::uint8_t, kIndexEntrySize> entry{};
    HeaderRecord header{};
    if (!ReadRecord(index_, record, entry.data()) || !ReadRecord(header_, record, header.data())) {
      left.push_back(record);
      continue;
    }
    if (GetU16(entry, index_entry::kNumber) == kDeletedNumber) continue;  // deleted after all
    header[header::kMsgFlags] &= static_cast<std::uint8_t>(~msg_flag::kDeleted);
    const bool received = (GetU8(header, header::kMsgFlags) & msg_flag::kReceived) != 0;
    std::array<std::uint8_t, kToEntrySize> toEntry{};
    record::PutPText(
        toEntry, 0, kNameCapacity,
        received ? kReceivedToName : record::GetPText(header, header::kTo, kNameCapacity));
    const bool written = header_.Seek(record) == 0 && header_.Write(header.data(), 1) == 0 &&
                         toIndex_.Seek(record) == 0 && toIndex_.Write(toEntry.data(), 1) == 0;
    if (!written) {
      left.push_back(record);
      DropReadAhead();  // the header may be either
      continue;
    }
    HeaderWritten(record, header);
    if (record == record_) current_ = header;
  }
  cutShortDeletes_ = std::move(left);
}

}  // namespace morvane::msgarea::hudson
