// Building a new message in memory and storing it on the board.
#include <array>
#include <iterator>

#include "msgarea/hudson/hudson_area.h"
#include "msgarea/text_bytes.h"
#include "support/record_fields.h"
#include "support/strings.h"

namespace morvane::msgarea::hudson {

using record::GetU16;
using record::GetU8;
using record::PutU16;
using record::PutU8;

namespace {

// The highest number a new message may get: 0xFFFF marks deleted entries in the index.
constexpr std::uint16_t kLastNumber = 0xFFFE;

}  // namespace

void HudsonArea::BeginMessage() {
  writeBlock_ = 1;
  writeOffset_ = 0;
  current_.fill(0);
  // No text of a message read before may travel in the unused bytes of the new blocks.
  textBuffer_.fill(0);
  exportPending_ = false;
  SetTimeText("00:00");
  SetDateText("00-00-00");
  SetToName("* Blank *");
  SetFromName("* Blank *");
  SetSubject("* Blank *");
  textEndsWithCr_ = true;  // an empty text gets no CR
}

// Past 64 full blocks (16,320 characters) the text has no room: further characters are dropped.
void HudsonArea::WriteChar(char c) {
  if (writeOffset_ == kBlockCapacity) {
    if (writeBlock_ == kMaxTextBlocks) return;
    textBuffer_[(writeBlock_ - 1) * kBlockSize] = kBlockCapacity;
    ++writeBlock_;
    writeOffset_ = 0;
  }
  if (c == kCarriageReturn) {
    textEndsWithCr_ = true;
  } else if (c != kLineFeed && c != kSoftCarriageReturn) {
    textEndsWithCr_ = false;
  }
  ++writeOffset_;
  textBuffer_[(writeBlock_ - 1) * kBlockSize + writeOffset_] = static_cast<std::uint8_t>(c);
}

void HudsonArea::WriteText(std::string_view text) {
  for (char c : text) WriteChar(c);
}

void HudsonArea::WriteLine(std::string_view text) {
  WriteText(text);
  WriteChar(kCarriageReturn);
}

// The order keeps the base readable at every moment, for other programs reading it now and
// after a crash: the index entry first, marked deleted so that no scan finds it; then the
// to-entry, the header and the text; then the counters, so that a save killed after them
// never leaves its number to be given again; last the index entry gets the number, and the
// message appears whole. A failed append is cut back off every file, so the
// record counts keep agreeing.
Status HudsonArea::AppendMessage(std::uint16_t& headerRecord) {
  if (const Status status = SeekFilesToEnd()) return status;
  BaseFile* files[] = {&text_, &header_, &toIndex_, &index_};
  std::int64_t ends[std::size(files)];
  for (std::size_t i = 0; i < std::size(files); ++i) ends[i] = files[i]->Position();
  const InfoRecord countersBefore = counters_;
  PutU16(current_, header::kFirstBlock, static_cast<std::uint16_t>(text_.Position()));
  headerRecord = static_cast<std::uint16_t>(header_.Position());
  const auto number = static_cast<std::uint16_t>(GetU16(counters_, info::kHighest) + 1);
  PutU16(counters_, info::kHighest, number);
  PutU16(current_, header::kNumber, number);
  CountUp(counters_, info::kActive);
  CountUp(counters_, info::BoardCount(board_));

  const std::uint8_t board = GetU8(current_, header::kBoard);
  std::array<std::uint8_t, kIndexEntrySize> entry{};
  PutU16(entry, index_entry::kNumber, kDeletedNumber);
  PutU8(entry, index_entry::kBoard, board);
  std::array<std::uint8_t, kToEntrySize> toEntry{};
  record::PutPText(toEntry, 0, kNameCapacity, GetToName());
  Status status = index_.Write(entry.data(), 1);
  if (status == 0) status = toIndex_.Write(toEntry.data(), 1);
  if (status == 0) status = header_.Write(current_.data(), 1);
  if (status == 0) status = text_.Write(textBuffer_.data(), GetU16(current_, header::kBlocks));
  if (status == 0) status = info_.Seek(0);
  if (status == 0) status = info_.Write(counters_.data(), 1);
  PutU16(entry, index_entry::kNumber, number);
  if (status == 0) status = index_.Seek(ends[3]);
  if (status == 0) status = index_.Write(entry.data(), 1);
  if (status != 0) {
    // Best effort: the save has failed already, and its status says so.
    for (std::size_t i = 0; i < std::size(files); ++i) (void)files[i]->CutAfter(ends[i]);
    DropReadAhead();
    counters_ = countersBefore;
    if (info_.Seek(0) == 0) (void)info_.Write(counters_.data(), 1);
  } else {
    countersChanged_ = false;  // the append wrote them, with whatever the settling changed
  }
  return status;
}

void HudsonArea::CommitBase() {
  for (BaseFile* file : {&info_, &text_, &header_, &info_, &toIndex_, &index_}) file->Commit();
}

Status HudsonArea::SaveMessage() {
  Status status = 0;
  std::int64_t baseBlocks = 0;
  if (const Status code = text_.Records(baseBlocks)) status = code;
  if (status == 0 && baseBlocks > kMaxBaseBlocks) status = kBaseFull;
  if (!textEndsWithCr_) WriteChar(kCarriageReturn);
  PutU16(current_, header::kBlocks, writeBlock_);
  textBuffer_[(writeBlock_ - 1) * kBlockSize] = static_cast<std::uint8_t>(writeOffset_);

  std::uint8_t flags = GetU8(current_, header::kMsgFlags);
  switch (areaKind_) {
    case AreaKind::kLocal:
      flags &= ~(msg_flag::kNetPending | msg_flag::kNetmail | msg_flag::kEchoPending);
      break;
    case AreaKind::kEchomail:
      flags &= ~(msg_flag::kNetPending | msg_flag::kNetmail);
      if (exportPending_) flags |= msg_flag::kEchoPending;
      break;
    case AreaKind::kNetmail:
      flags &= ~msg_flag::kEchoPending;
      flags |= msg_flag::kNetmail;
      if (exportPending_) flags |= msg_flag::kNetPending;
      break;
  }
  PutU8(current_, header::kMsgFlags, flags);
  PutU8(current_, header::kBoard, static_cast<std::uint8_t>(board_));
  if (status == 0 && !IsCountedBoard(board_)) status = kBoardOutOfRange;

  const bool wasLocked = locked_;
  if (status == 0 && !wasLocked && !LockArea()) status = kLockFailed;
  if (status == 0) status = MendTail();
  // The counters as LockArea re-read them: no number is left after 0xFFFE.
  if (status == 0 && GetU16(counters_, info::kHighest) >= kLastNumber) status = kBaseFull;

  std::uint16_t headerRecord = record_;
  bool stored = false;
  if (status == 0) {
    status = AppendMessage(headerRecord);
    stored = status == 0;
  }
  if (stored && exportPending_) {
    const std::string_view log = areaKind_ == AreaKind::kEchomail  ? "ECHOMAIL.BBS"
                                 : areaKind_ == AreaKind::kNetmail ? "NETMAIL.BBS"
                                                                   : "";
    if (!log.empty()) status = AppendScanLog(log, headerRecord);
  }
  if (!wasLocked) {
    // A stored message needs its counters on disk, even when its scan-log entry failed.
    if (stored) {
      if (!UnlockArea() && status == 0) status = kLockFailed;
    } else {
      ReleaseLock();
    }
  }
  if (status == 0 && settings_.commitAfterSave) CommitBase();
  record_ = headerRecord;
  return status;
}

Status HudsonArea::AppendScanLog(std::string_view name, std::uint16_t record) {
  const std::string directory = settings_.scanLogDirectory.empty()
                                    ? directory_.str()
                                    : support::WithBackslash(settings_.scanLogDirectory);
  BaseFile log;
  log.Bind(dos_, directory + std::string(name), kScanLogEntrySize);
  Status status = support::FileExists(dos_, log.Name()) ? log.Open() : log.Create();
  if (status == 0) status = log.SeekToEnd();
  std::array<std::uint8_t, kScanLogEntrySize> entry{};
  PutU16(entry, 0, record);
  if (status == 0) status = log.Write(entry.data(), 1);
  if (log.IsOpen()) {
    const Status closed = log.Close();
    if (status == 0) status = closed;
  }
  return status;
}

}  // namespace morvane::msgarea::hudson
