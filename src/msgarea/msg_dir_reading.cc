// MsgDirArea: finding messages in number order, loading and reading them,
// the addressed search, deleting, counting and the last-read numbers.
#include <algorithm>
#include <array>
#include <limits>

#include "msgarea/msg_date_text.h"
#include "msgarea/msg_dir_area.h"
#include "msgarea/msg_header.h"
#include "msgarea/text_bytes.h"
#include "msgarea/wrapped_line.h"
#include "support/file_utils.h"
#include "support/record_fields.h"
#include "support/strings.h"

namespace morvane::msgarea {

namespace offset = msg_header_offset;

namespace {

// Longest piece ReadHeader takes from the text at once while it looks for kludge lines. A longer
// line comes in several pieces, and each piece is tested for a keyword at its own start.
constexpr std::uint16_t kKludgeLineLength = 128;
constexpr std::uint16_t kDateTimeTextWidth = 20;

}  // namespace

// Goes by the number ForEachMessage reports, not by a name built from it, because one number can
// be spelled several ways, such as "12.MSG" and "0012.MSG". If two entries share a number, the
// first one met is kept. Empty when no entry has the number.
std::optional<std::string> MsgDirArea::MessageEntryName(platform::DosDirectory* folder,
                                                        std::int32_t number) const {
  std::optional<std::string> name;
  ForEachMessage(folder, [&](std::int32_t found, const std::string& entry) {
    if (found == number && !name) name = entry;
  });
  return name;
}

void MsgDirArea::FindFrom(std::int32_t number) {
  // FindNext looks above the current number, so the start is set one below `number`. The lowest
  // int32 is raised by one first, as subtracting from it would overflow.
  currentNumber_ = std::max(number, std::numeric_limits<std::int32_t>::min() + 1) - 1;
  FindNext();
}

void MsgDirArea::FindNext() {
  // Widened to 64 bits so that adding 1 to the largest int32 cannot overflow. At 0, which also
  // stands for "none found", the search begins at 1.
  const std::int64_t from = std::int64_t{currentNumber_} + 1;
  std::int32_t best = std::numeric_limits<std::int32_t>::max();
  bool found = false;
  ForEachMessage([&](std::int32_t number, const std::string&) {
    // Keeps the lowest number not below `from`. `<=` together with `found` lets a message numbered
    // 2147483647 be found, although `best` starts at that value.
    if (number >= from && number <= best) {
      best = number;
      found = true;
    }
  });
  currentNumber_ = found ? best : 0;
}

void MsgDirArea::FindPrevious() {
  const std::int64_t before = std::int64_t{currentNumber_} - 1;
  // 0 is both the starting value and the result for "none". With 2, 5 and 9 present and 9 current,
  // `before` is 8 and the result is 5. From 0 the search finds nothing and stays at 0.
  std::int32_t best = 0;
  ForEachMessage([&](std::int32_t number, const std::string&) {
    if (number <= before && number > best) best = number;
  });
  currentNumber_ = best;
}

// Loads the message under currentNumber_, so a Find call or SetPosition comes first. The whole
// text is scanned once for address kludges, then the position goes back to the start of the text.
// A new message still pending is dropped.
void MsgDirArea::ReadHeader() {
  CloseLoadedFile();
  if (newFilePending_) DiscardPendingFile();
  lineWrapped = false;
  const std::unique_ptr<platform::DosDirectory> folder = OpenDirectory();
  const std::optional<std::string> name = MessageEntryName(folder.get(), currentNumber_);
  status_ = name ? kReady : kMessageNotFound;
  if (status_ == kReady) {
    std::unique_ptr<platform::DosFile> handle;
    platform::DosError error = folder->Open(*name, platform::open_mode::kReadWriteDenyNone, handle);
    // A read-only message is still read; changes to its header are then not made.
    loadedReadOnly_ = error == platform::dos_error::kAccessDenied;
    if (loadedReadOnly_) error = folder->Open(*name, platform::open_mode::kReadDenyNone, handle);
    if (error == platform::dos_error::kFileNotFound) {
      status_ = kMessageNotFound;  // gone since the search
    } else if (error != platform::dos_error::kNone ||
               !messageFile_.Attach(directory_.str() + *name, std::move(handle))) {
      status_ = kCannotOpen;
    } else {
      messageFileOpen_ = true;
    }
  }
  atEnd_ = false;
  // The limit has to be set before the scan below, since ReadChar reads nothing at or past
  // textEnd_. For now it is the file size; a NUL found by the scan lowers it.
  textEnd_ = messageFile_.IsOpen() ? messageFile_.Size() : 0;
  textTerminator_ = 0;
  textStart_ = kMsgHeaderSize;
  // Defaults for this message, set before the scan so that zones and points of the message loaded
  // earlier do not carry over. INTL, TOPT and FMPT lines then replace them.
  dest_.zone = orig_.zone = defaultZone_;
  dest_.point = orig_.point = 0;
  orig_.net = ReadHeaderWord(offset::kOrigNet);
  orig_.node = ReadHeaderWord(offset::kOrigNode);
  dest_.net = ReadHeaderWord(offset::kDestNet);
  dest_.node = ReadHeaderWord(offset::kDestNode);
  textPos_ = kMsgHeaderSize;
  // Without a file the addresses have been reset by now, but the date and time keep the values of
  // the message loaded before.
  if (status_ != kReady) return;

  if (!ParseDateText()) {
    messageDate_ = kUnknownDate;
    messageTime_ = kUnknownTime;
  }
  // Zones and points come from INTL, TOPT and FMPT lines anywhere in the text.
  do {
    ParseKludgeLine(ReadLine(kKludgeLineLength));
  } while (!atEnd_);
  if (textPos_ < textEnd_) textTerminator_ = textPos_;  // the text ended at a NUL

  // From here on the text stops before the NUL. With "Hello" and a CR from position 190, a NUL at
  // 196 makes textEnd_ 196, so bytes behind it are not read as text.
  textEnd_ = textTerminator_ != 0 ? textTerminator_ : messageFile_.Size();
  LoadText();
}

// Rewinds only: textEnd_ keeps the limit ReadHeader found, so the text can be read again without
// another scan.
void MsgDirArea::LoadText() {
  textPos_ = textStart_ = kMsgHeaderSize;
  atEnd_ = false;
  lineWrapped = false;
}

// Seeks before each byte, so textPos_ may be changed freely between calls. A NUL, a failed read or
// the limit sets atEnd_ and leaves the position where it is, which is how ReadHeader learns where
// the NUL stands.
char MsgDirArea::ReadChar() {
  if (textPos_ < textEnd_) {
    std::uint8_t byte = 0;
    std::uint16_t got = 0;
    if (messageFile_.Seek(textPos_) && messageFile_.Read(&byte, 1, got) && got == 1 && byte != 0) {
      ++textPos_;
      return static_cast<char>(byte);
    }
  }
  atEnd_ = true;
  return '\0';
}

std::string MsgDirArea::ReadLine(std::uint16_t maxLength) {
  return ReadWrappedLine(*this, maxLength, lineWrapped);
}

std::uint8_t MsgDirArea::ReadHeaderByte(std::uint16_t at) { return ByteAt(at); }

std::uint16_t MsgDirArea::ReadHeaderWord(std::uint16_t at) {
  const std::array<std::uint8_t, 2> word{ReadHeaderByte(at),
                                         ReadHeaderByte(static_cast<std::uint16_t>(at + 1))};
  return record::GetU16(word, 0);
}

// A field filled to its last byte has no NUL, so the text is cut at `maximum` or at the first NUL,
// whichever comes first. A file that ends inside the field gives the part that is there; a failed
// read gives an empty string.
std::string MsgDirArea::ReadHeaderString(std::uint16_t at, std::uint16_t maximum) {
  std::string text(maximum, '\0');
  std::uint16_t got = 0;
  if (!messageFile_.Seek(at) || !messageFile_.Read(text.data(), maximum, got)) return {};
  text.resize(got);
  return text.substr(0, text.find('\0'));
}

std::string MsgDirArea::GetFromName() { return ReadHeaderString(offset::kFromName, 35); }
std::string MsgDirArea::GetToName() { return ReadHeaderString(offset::kToName, 35); }
std::string MsgDirArea::GetSubject() { return ReadHeaderString(offset::kSubject, 71); }
std::uint16_t MsgDirArea::GetMessageCost() { return ReadHeaderWord(offset::kCost); }
std::int32_t MsgDirArea::GetReplyTo() { return ReadHeaderWord(offset::kReplyTo); }
std::int32_t MsgDirArea::GetNextReply() { return ReadHeaderWord(offset::kNextReply); }

bool MsgDirArea::TestAttribute(std::uint16_t bit) {
  const std::uint16_t attributes = ReadHeaderWord(offset::kAttributes);
  return (attributes & bit) != 0;
}

bool MsgDirArea::TestPrivate() { return TestAttribute(msg_attribute::kPrivate); }
bool MsgDirArea::TestCrash() { return TestAttribute(msg_attribute::kCrash); }
bool MsgDirArea::TestReceived() { return TestAttribute(msg_attribute::kReceived); }
bool MsgDirArea::TestSent() { return TestAttribute(msg_attribute::kSent); }
bool MsgDirArea::TestFileAttach() { return TestAttribute(msg_attribute::kFileAttached); }
bool MsgDirArea::TestKillSent() { return TestAttribute(msg_attribute::kKillSent); }
bool MsgDirArea::TestLocal() { return TestAttribute(msg_attribute::kLocal); }
bool MsgDirArea::TestFileRequest() { return TestAttribute(msg_attribute::kFileRequest); }
bool MsgDirArea::TestReceiptRequest() {
  return TestAttribute(msg_attribute::kReturnReceiptRequest);
}
bool MsgDirArea::TestIsReceipt() { return TestAttribute(msg_attribute::kIsReturnReceipt); }
bool MsgDirArea::TestAuditRequest() { return TestAttribute(msg_attribute::kAuditRequest); }

// Searches the directory again rather than looking at the loaded file, so it also notices a
// message removed by another program.
bool MsgDirArea::TestDeleted() {
  return !MessageEntryName(OpenDirectory().get(), currentNumber_).has_value();
}

// Skips at most one LF and then at most one 0x01, in that order; a byte that does not match stays
// unread.
void MsgDirArea::SkipKludgeLead() {
  if (ByteAt(textPos_) == kLineFeed) ++textPos_;
  if (ByteAt(textPos_) == '\x01') ++textPos_;
}

namespace {

bool StartsWithKeyword(std::string_view line, std::string_view keyword) {
  // The keyword must be given in upper case, as only the line is converted. A line shorter than
  // the keyword does not match.
  return support::UpperText(line.substr(0, keyword.size())) == keyword;
}

// The zone of an address word: the number before its ":", 0 without one.
std::uint16_t ZoneOf(std::string_view word) {
  const std::string address = support::TrimBoth(word, ' ');
  const std::size_t colon = address.find(':');
  if (colon == std::string::npos) return 0;
  return support::LowWord(
      static_cast<std::uint32_t>(support::TextToLong(address.substr(0, colon))));
}

}  // namespace

// Takes only the zones: destination from the second word, origin from the third. Net and node stay
// as the header gave them. A word without a usable zone sets 0, replacing the default zone.
void MsgDirArea::ParseIntlKludge(std::string_view line) {
  if (!StartsWithKeyword(line, "INTL")) return;
  dest_.zone = ZoneOf(support::WordOf(line, 2));
  orig_.zone = ZoneOf(support::WordOf(line, 3));
}

void MsgDirArea::ParsePointKludge(std::string_view line) {
  NodeAddress* address = StartsWithKeyword(line, "TOPT")   ? &dest_
                         : StartsWithKeyword(line, "FMPT") ? &orig_
                                                           : nullptr;
  if (address == nullptr) return;
  const std::optional<std::int32_t> point =
      support::TextToNumber(support::TrimBoth(support::WordOf(line, 2), ' '));
  // A point that is not a number leaves the earlier one: "TOPT 7" followed by "TOPT seven" keeps
  // 7.
  if (point) address->point = support::LowWord(static_cast<std::uint32_t>(*point));
}

void MsgDirArea::ParseKludgeLine(std::string_view line) {
  // Both lead bytes are optional, so a line that starts with a keyword but has no 0x01 counts as a
  // kludge too.
  if (line.starts_with(kLineFeed)) line.remove_prefix(1);
  if (line.starts_with('\x01')) line.remove_prefix(1);
  ParseIntlKludge(line);
  ParsePointKludge(line);
}

// On failure the date and time members are left alone; ReadHeader then fills in the unknown
// values.
bool MsgDirArea::ParseDateText() {
  const std::optional<MessageDateTime> read =
      ReadDateTimeText(ReadHeaderString(offset::kDateTimeText, kDateTimeTextWidth));
  if (!read) return false;
  messageDate_ = read->date;
  messageTime_ = read->time;
  return true;
}

void MsgDirArea::FindAddressedFirst(std::string_view name, std::string_view otherName) {
  // Stored in upper case because FindAddressedNext compares them with the addressee in upper case.
  searchName1_ = support::UpperText(name);
  searchName2_ = support::UpperText(otherName);
  currentNumber_ = 0;
  FindAddressedNext();
}

void MsgDirArea::FindAddressedNext() {
  FindFrom(currentNumber_ + 1);
  while (currentNumber_ != 0) {
    // The name and the received flag are read from the loaded file, so each candidate is loaded
    // before it is tested. A match stays loaded for the caller; when none is left, currentNumber_
    // is 0.
    ReadHeader();
    const std::string addressee = support::UpperText(GetToName());
    if ((addressee == searchName1_ || addressee == searchName2_) && !TestReceived()) return;
    FindNext();
  }
}

// currentNumber_ is kept, so FindNext goes on behind the deleted message.
void MsgDirArea::DeleteMessage() {
  CloseLoadedFile();
  const std::unique_ptr<platform::DosDirectory> folder = OpenDirectory();
  if (const std::optional<std::string> name = MessageEntryName(folder.get(), currentNumber_)) {
    (void)folder->Delete(*name);  // a message already gone is no error; others go unreported
  }
}

std::int32_t MsgDirArea::CountMessages() {
  std::int32_t count = 0;
  ForEachMessage([&count](std::int32_t, const std::string&) { ++count; });
  return count;
}

std::string MsgDirArea::LastReadPath() const { return directory_.str() + "LastRead"; }

std::int32_t MsgDirArea::GetLastReadNumber(std::int32_t user) {
  if (user < 0) return 0;
  // Each user has two bytes at twice the user number: user 3 is at 6 and 7. A file of 8 bytes
  // therefore ends with user 3, and user 4 would need 10.
  const std::int64_t at = std::int64_t{user} * 2;
  if (at + 2 > support::FileSizeByName(dos_, LastReadPath())) return 0;
  std::array<std::uint8_t, 2> word{};
  if (support::ReadFileAt(dos_, LastReadPath(), word.data(), 2, static_cast<std::uint32_t>(at)) !=
      0) {
    return 0;
  }
  return record::GetU16(word, 0);
}

void MsgDirArea::SetLastReadNumber(std::int32_t user, std::int32_t number) {
  if (user < 0) return;
  const std::int64_t at = std::int64_t{user} * 2;
  // ExtendFile takes a 32-bit size, so a record that would end beyond that range is not stored.
  if (at + 2 > std::numeric_limits<std::int32_t>::max()) return;
  if (support::FileSizeByName(dos_, LastReadPath()) < at + 2 &&
      support::ExtendFile(dos_, LastReadPath(), static_cast<std::int32_t>(at + 2)) != 0) {
    return;
  }
  std::array<std::uint8_t, 2> word{};
  if (support::ReadFileAt(dos_, LastReadPath(), word.data(), 2, static_cast<std::uint32_t>(at)) !=
      0) {
    return;
  }
  // Replaces both bytes just read, so the read above only decides whether to go on. The low 16
  // bits are kept: 70000 is stored as 4464.
  record::PutU16(word, 0, support::LowWord(static_cast<std::uint32_t>(number)));
  // A last-read number that cannot be stored is not reported: the operation has no result.
  (void)support::WriteFileAt(dos_, LastReadPath(), word.data(), 2, static_cast<std::uint32_t>(at));
}

}  // namespace morvane::msgarea
