// One board of a Hudson message base: five files in one directory that hold the messages of
// up to 200 boards, shared with the tosser and BBS software that use them at the same time.
// Writers take turns through the lock byte of MSGINFO.BBS; readers take no lock.
//
// The area works in fixed memory: the index is read 250 entries at a time, the to-index 100 at
// a time; a scan reads headers 250 at a time and text 256 blocks at a time, and under the lock
// the area reads each record afresh. Header getters never touch the files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msgarea/hudson/base_file.h"
#include "msgarea/hudson/hudson_records.h"
#include "msgarea/message_area.h"
#include "support/text.h"

namespace morvane::msgarea::hudson {

// Settings shared by the Hudson areas of a run.
struct HudsonSettings {
  // Opens the files of an existing base for reading only: the area then finds and reads
  // messages (a user who may only read the base can), and every change it tries fails.
  bool readOnly = false;
  bool commitAfterSave = true;  // commit the base files after each saved message
  Text<255> lastReadDirectory;  // of LASTREAD.BBS; empty: the base directory
  Text<255> scanLogDirectory;   // of ECHOMAIL.BBS and NETMAIL.BBS; empty: the base directory
};

// Status codes of the area besides 0 and DOS error numbers.
inline constexpr Status kCountersUnreadable = 1;
inline constexpr Status kLockFailed = 5;
inline constexpr Status kBaseFull = 99;
inline constexpr Status kBaseInconsistent = 5000;
// SaveMessage on a board that has no counters (outside 1 to 200): nothing is stored.
inline constexpr Status kBoardOutOfRange = 5001;

// Keeps the first error of a sequence of steps.
inline void KeepFirst(Status& status, Status code) {
  if (status == 0) status = code;
}

// The verdict of CheckBaseFiles. kCountsDisagree: all five files are there and MSGINFO.BBS
// is whole, only the record counts of the others disagree.
// kUnknown: whether a file is there could not be told (its directory failed to read), so
// nothing may be made or opened on the verdict.
enum class BaseCheck : std::uint16_t {
  kConsistent = 0,
  kNoBase = 1,
  kInconsistent = 2,
  kCountsDisagree = 3,
  kUnknown = 4
};

// What made the last OpenArea fail, for the line that tells a user: the check and the base
// file it concerns (its full name). kCountsDisagree is noted when the check finds it; the open
// fails on it only when the base is not what a killed save of ours leaves.
struct OpenFailure {
  enum class Check : std::uint8_t {
    kNone,
    kPartMissing,      // MSGINFO.BBS is there, `file` is not
    kPartWithoutInfo,  // `file` is there, MSGINFO.BBS is not
    kInfoWrongSize,    // MSGINFO.BBS has not the size of its record
    kCountsDisagree,   // the header, index and to-index files hold different numbers of records
    kCreate,           // no base was there and none could be made
    kOpen,             // `file` could not be opened
    kLookUp,           // whether `file` is there could not be told: `error`
  };
  Check check = Check::kNone;
  std::string file;
  Status error = 0;
};

// A scan reads ahead: headers 250 records at a time, text 256 blocks (64 KiB) at a time.
inline constexpr std::uint16_t kHeaderBlockRecords = 250;
inline constexpr std::uint16_t kTextWindowBlocks = 256;

class HudsonArea final : public MessageArea {
 public:
  // The base's files are reached through `dos`, which outlives the area.
  explicit HudsonArea(platform::Dos& dos, HudsonSettings settings = {});
  ~HudsonArea() override;

  // "007C:\HMB\": the board as three digits, then the directory of the base.
  void SetLocation(std::string_view location) override;
  [[nodiscard]] Status OpenArea() override;
  [[nodiscard]] Status CloseArea() override;
  [[nodiscard]] Status CreateArea(std::uint16_t maxMessages, std::uint16_t maxDays) override;
  bool LockArea() override;
  bool UnlockArea() override;

  void SetDestAddress(const NodeAddress& address) override;
  void SetOrigAddress(const NodeAddress& address) override;
  void SetFromName(std::string_view name) override;
  void SetToName(std::string_view name) override;
  void SetSubject(std::string_view subject) override;
  void SetMessageCost(std::uint16_t cost) override;
  void SetReplyTo(std::int32_t number) override;
  void SetNextReply(std::int32_t number) override;
  void SetDateText(std::string_view date) override;
  void SetTimeText(std::string_view time) override;
  void MarkLocal(bool on) override;
  void MarkReceived(bool on) override;
  void MarkPrivate(bool on) override;
  void MarkCrash(bool on) override;
  void MarkKillSent(bool on) override;
  void MarkSent(bool on) override;
  void MarkFileAttach(bool on) override;
  void MarkReceiptRequest(bool on) override;
  void MarkAuditRequest(bool on) override;
  void MarkIsReceipt(bool on) override;
  void MarkFileRequest(bool on) override;
  void WriteText(std::string_view text) override;
  void WriteChar(char c) override;
  void WriteLine(std::string_view text) override;
  [[nodiscard]] Status SaveMessage() override;

  char ReadChar() override;
  bool AtTextEnd() override { return endOfText_; }
  std::string ReadLine(std::uint16_t maxLength) override;

  std::string GetFromName() override;
  std::string GetToName() override;
  std::string GetSubject() override;
  std::uint16_t GetMessageCost() override;
  std::string GetDateText() override;
  std::string GetTimeText() override;
  std::int32_t GetReplyTo() override;
  std::int32_t GetNextReply() override;
  std::int32_t GetNumber() override;
  void GetOrigAddress(NodeAddress& address) override;
  void GetDestAddress(NodeAddress& address) override;
  bool TestLocal() override;
  bool TestCrash() override;
  bool TestKillSent() override;
  bool TestSent() override;
  bool TestFileAttach() override;
  bool TestReceiptRequest() override;
  bool TestAuditRequest() override;
  bool TestIsReceipt() override;
  bool TestFileRequest() override;
  bool TestReceived() override;
  bool TestPrivate() override;
  bool TestDeleted() override;
  bool TestExportPending() override { return exportPending_; }

  std::int32_t GetPosition() override { return record_; }
  void SetPosition(std::int32_t position) override;
  void ReadHeader() override;
  void LoadText() override;
  void BeginMessage() override;
  void FindFrom(std::int32_t number) override;
  void FindNext() override;
  void FindPrevious() override;
  bool WasFound() override { return !notFound_; }
  void FindAddressedFirst(std::string_view name, std::string_view otherName) override;
  void FindAddressedNext() override;
  bool AddressedFound() override { return addressed_.found; }
  std::int32_t GetHighestNumber() override;
  void SetAreaKind(AreaKind kind) override { areaKind_ = kind; }
  std::uint16_t GetBoard() override;
  void UpdateHeader() override;
  void DeleteMessage() override;
  void SetExportPending(bool on) override { exportPending_ = on; }
  std::int32_t CountMessages() override;
  std::int32_t GetLastReadNumber(std::int32_t user) override;
  void SetLastReadNumber(std::int32_t user, std::int32_t number) override;
  std::int32_t GetTextPosition() override;
  void SetTextPosition(std::int32_t position) override;

  // The area's own operations.
  Status SeekFilesToEnd();
  Status SeekFilesToRecord(std::uint16_t record);
  BaseCheck CheckBaseFiles();
  const OpenFailure& LastOpenFailure() const { return openFailure_; }
  // Why the last DeleteMessage left the message live, or why the last LockArea took no lock: a
  // DOS error, or kBoardOutOfRange for a header whose board has no counters. 0 when it worked.
  Status LastChangeError() const { return changeError_; }
  Status AppendScanLog(std::string_view name, std::uint16_t record);
  std::uint16_t GetIndexSize();
  std::uint16_t GetActiveTotal();
  std::int32_t GetLowestNumber();
  void ReadLastReadRecord(std::int32_t user, LastReadRecord& record);
  void CollectBoardHighs(BoardHighs& highs);

 private:
  // A position in the text buffer: block from 1, offset in the block from 1.
  struct TextPosition {
    std::uint16_t block = 1;
    std::uint16_t offset = 1;
  };
  struct AddressedSearch {
    std::uint16_t count = 0;
    std::uint16_t start = 0;
    std::int32_t position = 0;
    bool found = false;
    std::string name;
    std::string otherName;
    std::array<std::uint8_t, 100 * kToEntrySize> entries{};
  };

  std::string FileName(std::string_view name) const { return directory_.str() + std::string(name); }
  Status OpenFiles();
  Status CloseFiles();
  Status AcceptUnderLock();
  bool ReadRecord(BaseFile& file, std::int64_t record, std::uint8_t* destination);
  // Why a ReadRecord failed: the read's error, or a disk read error for a record past the end.
  static Status ReadFailure();
  // Under the lock: the active total and the board counts as the index gives them.
  bool CountIndex(InfoRecord& counters);
  // Under a lock just taken: counts the index once since opening, puts back deletes cut short.
  void SettleUnderLock();
  void PutBackCutShortDeletes();
  void NoteCutShortDelete(std::uint16_t record);
  Status MendTail();
  // Writes the counters when they changed under the lock; a failed write leaves them to be
  // counted again under the next lock.
  bool WriteCounters();
  // The header of record R; notes a delete cut short when the index found it live.
  bool ReadCurrentHeader();
  // Header `record` from the headers read ahead, reading the block from it when it is not there.
  bool ReadAheadHeader(std::uint16_t record, HeaderRecord& header);
  // A header written by this area, so that what was read ahead stays what the file holds.
  void HeaderWritten(std::int64_t record, const HeaderRecord& header);
  void DropReadAhead();
  // The current message's blocks into the text buffer; the number read.
  std::uint16_t ReadTextBlocks();
  void LoadIndexChunk(std::uint16_t entries);
  bool Qualifies(std::uint16_t entry, bool above) const;
  std::uint16_t TextBlocks() const;
  std::uint8_t BlockLength(std::uint16_t block) const;
  void Normalise(TextPosition& at) const;
  bool InsideText(const TextPosition& at) const;
  // Writes the current header, a to-entry and an index entry at the positions of their files.
  Status WriteRecords(std::string_view toName, std::uint16_t number, std::uint8_t board);
  void ReleaseLock();
  Status AppendMessage(std::uint16_t& headerRecord);
  void CommitBase();
  std::string LastReadFile() const;
  void SetMsgFlag(std::uint8_t bit, bool on);
  void SetNetFlag(std::uint8_t bit, bool on);
  bool MsgFlag(std::uint8_t bit) const;
  bool NetFlag(std::uint8_t bit) const;

  platform::Dos& dos_;
  HudsonSettings settings_;
  OpenFailure openFailure_;
  Status changeError_ = 0;
  Text<51> directory_;  // at most 50 characters of the location, and the backslash
  // The five files in the order a base is created.
  BaseFile index_, toIndex_, header_, text_, info_;
  bool open_ = false;
  bool locked_ = false;
  HeaderRecord current_{};
  InfoRecord counters_{};
  std::uint16_t record_ = 0;

  // What the area knows of the base under the lock. countersChanged_: the counters in memory
  // differ from those the file held when the lock was taken. indexCounted_: the counters have
  // been checked against the index since the area was opened. deleted_: a delete took the lock.
  bool countersChanged_ = false;
  bool indexCounted_ = false;
  bool deleted_ = false;
  // The record whose header was read (or written) under the lock held now.
  std::optional<std::uint16_t> headerUnderLock_;
  // Records whose header says deleted while the index holds them live: a delete cut short.
  std::vector<std::uint16_t> cutShortDeletes_;

  // The index chunk: C entries read from entry S, P the current one (from 1).
  std::array<std::uint8_t, 250 * kIndexEntrySize> chunk_{};
  std::uint16_t chunkCount_ = 0;
  std::int32_t chunkPosition_ = 0;
  std::uint16_t chunkStart_ = 0;
  bool notFound_ = true;
  std::uint16_t lastFound_ = 0;

  std::array<std::uint8_t, kMaxTextBlocks * kBlockSize> textBuffer_{};
  // What a scan read ahead without the lock: headers from record headerBlockStart_, text blocks
  // from block textWindowStart_, each as many as the file held then.
  std::array<std::uint8_t, kHeaderBlockRecords * kHeaderSize> headerBlock_{};
  std::int64_t headerBlockStart_ = 0;
  std::uint16_t headerBlockCount_ = 0;
  std::array<std::uint8_t, kTextWindowBlocks * kBlockSize> textWindow_{};
  std::int64_t textWindowStart_ = 0;
  std::uint16_t textWindowCount_ = 0;
  TextPosition textAt_;
  std::uint16_t writeBlock_ = 1;   // the block being filled, from 1
  std::uint16_t writeOffset_ = 0;  // characters already in it
  bool endOfText_ = false;
  bool textEndsWithCr_ = true;

  std::uint16_t origPoint_ = 0;
  std::uint16_t destPoint_ = 0;
  bool exportPending_ = false;
  std::uint16_t board_ = 0;
  AreaKind areaKind_ = AreaKind::kLocal;
  AddressedSearch addressed_;
};

}  // namespace morvane::msgarea::hudson
