// MsgDirArea: construction, location, building and saving new messages, numbering.
#include "msgarea/msg_dir_area.h"

#include <algorithm>
#include <array>
#include <limits>

#include "msgarea/kludge_text.h"
#include "msgarea/msg_date_text.h"
#include "msgarea/msg_header.h"
#include "msgarea/msg_name.h"
#include "msgarea/text_bytes.h"
#include "support/dos_date_time.h"
#include "support/file_utils.h"
#include "support/record_fields.h"
#include "support/strings.h"

namespace morvane::msgarea {

namespace offset = msg_header_offset;

namespace {

constexpr std::uint16_t kFileWindow = 4000;
// Below the 128 characters of directory_, so the backslash SetLocation may add still fits after a
// location cut to this length.
constexpr std::size_t kLocationCapacity = 110;

// A kludge line without its CR: the byte 0x01, the keyword, a blank and the value.
std::string Kludge(std::string_view keyword, std::string_view value) {
  // The byte has a literal of its own: in "\x01FMPT" the F would be read as part of the
  // hexadecimal escape.
  std::string line = "\x01";
  return line.append(keyword).append(" ").append(value);
}

}  // namespace

MsgDirArea::MsgDirArea(platform::Dos& dos) : dos_(dos), messageFile_(dos, kFileWindow) {}

MsgDirArea::~MsgDirArea() {
  CloseLoadedFile();
  // CloseLoadedFile goes by messageFileOpen_, which BeginMessage does not set, so a pending file
  // needs this step of its own.
  if (newFilePending_) DiscardPendingFile();
}

void MsgDirArea::SetLocation(std::string_view location) {
  std::string path(Clip(location, kLocationCapacity));
  support::AddBackslash(path);
  directory_ = path;
  // A new location also ends shared numbering, so ShareNumbering has to be called after
  // SetLocation, not before.
  ownNumbering_ = MsgDirNumbering{};
  numbering_ = &ownNumbering_;
}

void MsgDirArea::DiscardPendingFile() {
  // An unsaved message has no name: dropping its file is all it takes.
  messageFile_.Abandon();
  newFilePending_ = false;
}

void MsgDirArea::CloseLoadedFile() {
  // A failed close leaves the flag set, so the next call tries again.
  if (messageFileOpen_ && messageFile_.Close()) messageFileOpen_ = false;
}

void MsgDirArea::WriteAt(std::int32_t at, const void* bytes, std::uint16_t count) {
  if (!messageFile_.IsOpen() || (messageFileOpen_ && loadedReadOnly_)) return;
  if (!messageFile_.Seek(at) || !messageFile_.Write(bytes, count)) {
    // Only the first failure is kept. When no I/O error is on record a disk write error stands in,
    // because kNone would let SaveMessage publish an incomplete message.
    if (writeError_ == platform::dos_error::kNone) {
      const platform::DosError error = support::LastIoError();
      writeError_ =
          error != platform::dos_error::kNone ? error : platform::dos_error::kDiskWriteError;
    }
  }
}

void MsgDirArea::WriteWord(std::int32_t at, std::uint16_t value) {
  std::array<std::uint8_t, 2> word;
  record::PutU16(word, 0, value);
  WriteAt(at, word.data(), word.size());
}

// Answers 0 for a byte that cannot be read: StartKludgeLine then adds a CR, and MarkAttribute
// starts from no bits set.
std::uint8_t MsgDirArea::ByteAt(std::int32_t at) {
  std::uint8_t byte = 0;
  std::uint16_t got = 0;
  if (!messageFile_.Seek(at) || !messageFile_.Read(&byte, 1, got) || got != 1) return 0;
  return byte;
}

void MsgDirArea::BeginMessage() {
  status_ = kReady;
  beginError_ = platform::dos_error::kNone;
  writeError_ = platform::dos_error::kNone;
  textPos_ = kMsgHeaderSize;
  // SetAddress takes a nonzero zone as the sign that the other address is already set; one left
  // from an earlier message would bring out an INTL line with a stale address.
  dest_.zone = dest_.point = orig_.zone = orig_.point = 0;
  if (newFilePending_) {
    DiscardPendingFile();
  } else {
    CloseLoadedFile();
  }
  // The file has no name until SaveMessage gives it its number: no reader of the directory
  // meets it before it is whole, and nothing is left of it when the program ends before.
  std::unique_ptr<platform::DosFile> handle;
  beginError_ = dos_.CreateUnnamed(directory_, handle);
  if (beginError_ != platform::dos_error::kNone) {
    status_ = kNoTemporaryName;
  } else if (messageFile_.Attach(directory_, std::move(handle))) {
    newFilePending_ = true;
  } else {
    status_ = kCannotCreate;
    beginError_ = messageFile_.LastError();
  }
  if (status_ == kReady) {
    // The whole header is laid down first: a field that no setter touches stays zero, and
    // MarkAttribute has a byte to read back.
    const std::array<std::uint8_t, kMsgHeaderSize> zeros{};
    WriteAt(0, zeros.data(), zeros.size());
  }
}

void MsgDirArea::StartKludgeLine() {
  // Nothing is added at the start of the text or after a CR; otherwise a CR ends the open line, so
  // that the kludge's 0x01 begins a line.
  if (textPos_ != static_cast<std::int32_t>(kMsgHeaderSize) &&
      ByteAt(textPos_ - 1) != kCarriageReturn) {
    WriteChar(kCarriageReturn);
  }
}

// Net and node go to fixed header fields, but the kludges go to the current text position, so both
// addresses belong before the body. If a destination with zone 2 and point 3 is set first, that
// call appends TOPT 3, and the origin's call appends INTL.
void MsgDirArea::SetAddress(const NodeAddress& address, bool destination) {
  NodeAddress& own = destination ? dest_ : orig_;
  const NodeAddress& other = destination ? orig_ : dest_;
  own = address;
  WriteWord(destination ? offset::kDestNet : offset::kOrigNet, own.net);
  WriteWord(destination ? offset::kDestNode : offset::kOrigNode, own.node);
  if (own.point != 0) {
    StartKludgeLine();
    WriteLine(Kludge(destination ? "TOPT" : "FMPT", std::to_string(own.point)));
  }
  // The INTL line goes with the second address, when the first one has a zone.
  if (other.zone != 0) {
    StartKludgeLine();
    // The destination is named first, whichever of the two setters was called last.
    WriteLine(Kludge("INTL", KludgeAddressText(dest_) + " " + KludgeAddressText(orig_)));
  }
}

void MsgDirArea::SetDestAddress(const NodeAddress& address) { SetAddress(address, true); }
void MsgDirArea::SetOrigAddress(const NodeAddress& address) { SetAddress(address, false); }

namespace {

// A text field as stored: at most width - 1 characters, NULs to the field's end.
template <std::size_t Width>
std::array<std::uint8_t, Width> TextField(std::string_view text) {
  // Callers write the full width, so a shorter name leaves nothing of a longer one set before.
  // With a width of 36, a name of 40 characters is cut to 35 and one NUL.
  std::array<std::uint8_t, Width> field{};
  record::PutZText(field, 0, Width, Clip(text, Width - 1));
  return field;
}

}  // namespace

void MsgDirArea::SetFromName(std::string_view name) {
  const auto field = TextField<36>(name);
  WriteAt(offset::kFromName, field.data(), field.size());
}

void MsgDirArea::SetToName(std::string_view name) {
  const auto field = TextField<36>(name);
  WriteAt(offset::kToName, field.data(), field.size());
}

void MsgDirArea::SetSubject(std::string_view subject) {
  const auto field = TextField<72>(subject);
  WriteAt(offset::kSubject, field.data(), field.size());
}

void MsgDirArea::SetMessageCost(std::uint16_t cost) { WriteWord(offset::kCost, cost); }

void MsgDirArea::SetReplyTo(std::int32_t number) {
  // The header field has 16 bits, so a larger number loses its upper part: 70000 is stored as
  // 4464.
  WriteWord(offset::kReplyTo, support::LowWord(static_cast<std::uint32_t>(number)));
}

void MsgDirArea::SetNextReply(std::int32_t number) {
  WriteWord(offset::kNextReply, support::LowWord(static_cast<std::uint32_t>(number)));
}

void MsgDirArea::SetDateText(std::string_view date) {
  messageDate_ = date;
  const std::string part = WrittenDatePart(date);
  WriteAt(offset::kDateTimeText, part.data(), static_cast<std::uint16_t>(part.size()));
}

void MsgDirArea::SetTimeText(std::string_view time) {
  // The date part fills the first 11 characters; the time's 8 and the closing NUL bring the field
  // to its 20 bytes.
  constexpr std::size_t kTimeAt = offset::kDateTimeText + 11;
  messageTime_ = time;
  const std::string part = WrittenTimePart(time) + '\0';
  WriteAt(kTimeAt, part.data(), static_cast<std::uint16_t>(part.size()));
}

// Changes one byte of the attribute word and keeps its other bits. The low byte comes first: bit
// 0x0100 becomes mask 0x01 in the second byte, bit 0x0080 stays mask 0x80 in the first. A call can
// only change bits that lie in the same byte.
void MsgDirArea::MarkAttribute(std::uint16_t bit, bool on) {
  const std::int32_t at = offset::kAttributes + (bit > 0xFF ? 1 : 0);
  const auto mask = static_cast<std::uint8_t>(bit > 0xFF ? bit >> 8 : bit);
  const std::uint8_t old = ByteAt(at);
  const auto byte = static_cast<std::uint8_t>(on ? old | mask : old & ~mask);
  WriteAt(at, &byte, 1);
}

void MsgDirArea::MarkPrivate(bool on) { MarkAttribute(msg_attribute::kPrivate, on); }
void MsgDirArea::MarkCrash(bool on) { MarkAttribute(msg_attribute::kCrash, on); }
void MsgDirArea::MarkReceived(bool on) { MarkAttribute(msg_attribute::kReceived, on); }
void MsgDirArea::MarkSent(bool on) { MarkAttribute(msg_attribute::kSent, on); }
void MsgDirArea::MarkFileAttach(bool on) { MarkAttribute(msg_attribute::kFileAttached, on); }
void MsgDirArea::MarkKillSent(bool on) { MarkAttribute(msg_attribute::kKillSent, on); }
void MsgDirArea::MarkLocal(bool on) { MarkAttribute(msg_attribute::kLocal, on); }
void MsgDirArea::MarkFileRequest(bool on) { MarkAttribute(msg_attribute::kFileRequest, on); }
void MsgDirArea::MarkReceiptRequest(bool on) {
  MarkAttribute(msg_attribute::kReturnReceiptRequest, on);
}
void MsgDirArea::MarkIsReceipt(bool on) { MarkAttribute(msg_attribute::kIsReturnReceipt, on); }
void MsgDirArea::MarkAuditRequest(bool on) { MarkAttribute(msg_attribute::kAuditRequest, on); }

void MsgDirArea::WriteChar(char c) {
  WriteAt(textPos_, &c, 1);
  // The position moves on even after a failed write; writeError_ then keeps the message with the
  // gap from being published.
  ++textPos_;
}

void MsgDirArea::WriteText(std::string_view text) {
  // One write for the whole text; the bytes and textPos end as a write per character leaves them.
  for (std::size_t done = 0; done < text.size();) {
    // WriteAt takes a 16-bit count, so 70000 characters go out as 65535 and then 4465.
    const auto count =
        static_cast<std::uint16_t>(std::min<std::size_t>(text.size() - done, 0xFFFF));
    WriteAt(textPos_, text.data() + done, count);
    textPos_ += count;
    done += count;
  }
}

void MsgDirArea::WriteLine(std::string_view text) {
  WriteText(text);
  WriteChar(kCarriageReturn);
}

Status MsgDirArea::SaveMessage() {
  std::array<std::uint8_t, 4> stamp;
  // Both stamps are written before writeError_ is looked at, so a failure here also stops the
  // message from getting a name.
  record::PutU32(stamp, 0, support::DosDateTime::Pack(dos_.Now()).packed);
  WriteAt(offset::kArrivedStamp, stamp.data(), 4);
  record::PutU32(stamp, 0, WrittenStamp(messageDate_, messageTime_).packed);
  WriteAt(offset::kWrittenStamp, stamp.data(), 4);

  std::int32_t number = 0;
  Status result = 0;
  if (!newFilePending_) {
    (void)NextNumber(number);
  } else if (writeError_ != platform::dos_error::kNone) {
    // A message with a hole is not given a number; it goes with the next BeginMessage.
    (void)NextNumber(number);
    // The number was only looked up and not reported to the numbering as taken.
    result = writeError_;
  } else {
    result = PublishNumbered(number);
    // After a failure the flag stays set, so the unnamed file is still discarded later; after
    // success, clearing it keeps a saved message from being abandoned.
    if (result == 0) newFilePending_ = false;
  }
  currentNumber_ = number;
  return result;
}

Status MsgDirArea::NextNumber(std::int32_t& number) {
  if (!numbering_->Known()) {
    // Starting from 1 makes 2 the first number given in an empty directory.
    std::int32_t highest = 1;
    const Status error = ReadHighestNumber(highest);
    if (error != 0) {
      // A number from part of the directory could be below one that is taken.
      number = highest < std::numeric_limits<std::int32_t>::max() ? highest + 1 : 0;
      return error;
    }
    numbering_->Start(highest);
  }
  number = numbering_->Next();
  return 0;
}

Status MsgDirArea::PublishNumbered(std::int32_t& number) {
  // Every number, 2 to the largest, is tried at most once; in practice a handful are, taken
  // by programs that saved messages since the directory was read, or by entries that are no
  // messages.
  constexpr std::int64_t kNumbers = std::numeric_limits<std::int32_t>::max() - 1;
  for (std::int64_t tried = 0; tried < kNumbers; ++tried) {
    if (const Status unknown = NextNumber(number)) return unknown;
    // The naming itself tests whether the number is free, which leaves no gap between a check and
    // the naming for another program to use.
    const Status result = messageFile_.Publish(MessageFileName(static_cast<std::uint32_t>(number)));
    if (result != platform::dos_error::kFileExists) {
      if (result == 0) numbering_->Taken(number);
      return result;
    }
    // Moves the numbering on before the next try. With 41 as the highest known and 42 taken
    // meanwhile, the second round names the file 43.
    numbering_->FoundTaken(number);
  }
  return platform::dos_error::kFileExists;
}

std::unique_ptr<platform::DosDirectory> MsgDirArea::OpenDirectory() const {
  std::unique_ptr<platform::DosDirectory> folder;
  if (dos_.OpenDirectory(directory_, folder) != platform::dos_error::kNone) {
    // The error is dropped here, so callers see only a null folder, which ForEachMessage treats
    // like a directory without messages.
    folder.reset();
  }
  return folder;
}

platform::DosError MsgDirArea::ForEachMessage(
    platform::DosDirectory* folder,
    const std::function<void(std::int32_t, const std::string&)>& visit) const {
  if (folder == nullptr) return platform::dos_error::kNone;
  std::unique_ptr<platform::DosFind> find;
  if (const platform::DosError error = folder->Find("*.MSG", 0, find)) return error;
  if (find == nullptr) return platform::dos_error::kNone;
  platform::FoundFile entry;
  // Next gives false both at the end and on an error; Failure after the loop tells the two apart.
  while (find->Next(entry)) {
    // The pattern also matches names that give no message number; those are passed over.
    if (const std::optional<std::int32_t> number = MessageNumberOf(entry.name)) {
      visit(*number, entry.name);
    }
  }
  return find->Failure();
}

Status MsgDirArea::ReadHighestNumber(std::int32_t& highest) const {
  highest = 1;
  std::unique_ptr<platform::DosDirectory> folder;
  // Opens the directory itself, because OpenDirectory would hide the error and an unreadable
  // directory would then look empty, with numbering starting over at 2.
  if (const platform::DosError error = dos_.OpenDirectory(directory_, folder)) return error;
  return ForEachMessage(folder.get(), [&highest](std::int32_t number, const std::string&) {
    // Entries need not come in number order, so each one is compared.
    highest = std::max(highest, number);
  });
}

// Reads the directory afresh instead of asking numbering_. After an error the answer may be too
// low, which is why NextNumber calls ReadHighestNumber and checks its status.
std::int32_t MsgDirArea::GetHighestNumber() {
  std::int32_t highest = 1;
  (void)ReadHighestNumber(highest);  // what could be read of the directory
  return highest;
}

}  // namespace morvane::msgarea
