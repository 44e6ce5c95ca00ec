// The message area over a directory of *.MSG files: one message per file,
// named by its number. A new message is built straight in a file that has no
// name yet (header setters write their field at once, text is appended), and
// saving gives it the next free number, so the directory never shows a message
// that is not whole. Reading walks the numbered files in number order, reading
// the directory afresh at each step.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "msgarea/message_area.h"
#include "msgarea/msg_dir_area_numbering.h"
#include "platform/dos/dos.h"
#include "support/buffered_file.h"
#include "support/text.h"

namespace morvane::msgarea {

class MsgDirArea : public MessageArea {
 public:
  // Outcome of the last BeginMessage or ReadHeader.
  static constexpr Status kReady = 0;
  static constexpr Status kMessageNotFound = 200;
  static constexpr Status kCannotOpen = 1000;
  static constexpr Status kNoTemporaryName = 1001;
  static constexpr Status kCannotCreate = 1002;

  // Messages are files reached through `dos`, which outlives the area.
  explicit MsgDirArea(platform::Dos& dos);
  // Closes the loaded message and removes a new message that was not saved.
  ~MsgDirArea() override;

  void SetLocation(std::string_view location) override;
  [[nodiscard]] Status OpenArea() override { return 0; }
  [[nodiscard]] Status CloseArea() override { return 0; }
  [[nodiscard]] Status CreateArea(std::uint16_t, std::uint16_t) override { return 0; }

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
  // Stamps the header and names the new message's file by the next free number, which
  // GetNumber then gives. Never replaces anything: a number taken meanwhile, by a file or any
  // other entry, is passed over for the next. 0, or the DOS error that kept the message from
  // being saved whole (a failed write or naming); nothing is numbered then, and the file goes
  // with the next BeginMessage or the area.
  [[nodiscard]] Status SaveMessage() override;

  char ReadChar() override;
  bool AtTextEnd() override { return atEnd_; }
  std::string ReadLine(std::uint16_t maxLength) override;

  std::string GetFromName() override;
  std::string GetToName() override;
  std::string GetSubject() override;
  std::uint16_t GetMessageCost() override;
  std::string GetDateText() override { return messageDate_.str(); }
  std::string GetTimeText() override { return messageTime_.str(); }
  std::int32_t GetReplyTo() override;
  std::int32_t GetNextReply() override;
  std::int32_t GetNumber() override { return currentNumber_; }
  void GetOrigAddress(NodeAddress& address) override { address = orig_; }
  void GetDestAddress(NodeAddress& address) override { address = dest_; }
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
  bool TestExportPending() override { return true; }

  std::int32_t GetPosition() override { return currentNumber_; }
  void SetPosition(std::int32_t position) override { currentNumber_ = position; }
  void ReadHeader() override;
  void LoadText() override;
  void BeginMessage() override;
  void FindFrom(std::int32_t number) override;
  void FindNext() override;
  void FindPrevious() override;
  bool WasFound() override { return currentNumber_ != 0; }
  void FindAddressedFirst(std::string_view name, std::string_view otherName) override;
  void FindAddressedNext() override;
  bool AddressedFound() override { return currentNumber_ != 0; }
  std::int32_t GetHighestNumber() override;
  void SetAreaKind(AreaKind) override {}
  std::uint16_t GetBoard() override { return 0; }
  void UpdateHeader() override {}
  void DeleteMessage() override;
  std::int32_t CountMessages() override;
  std::int32_t GetLastReadNumber(std::int32_t user) override;
  void SetLastReadNumber(std::int32_t user, std::int32_t number) override;
  std::int32_t GetTextPosition() override { return textPos_; }
  void SetTextPosition(std::int32_t position) override { textPos_ = position; }

  // The area's own operations.
  void SetDefaultZone(std::uint16_t zone) { defaultZone_ = zone; }
  void SkipKludgeLead();
  void ParseIntlKludge(std::string_view line);
  void ParsePointKludge(std::string_view line);
  void ParseKludgeLine(std::string_view line);
  bool ParseDateText();
  std::uint16_t ReadHeaderWord(std::uint16_t offset);
  std::uint8_t ReadHeaderByte(std::uint16_t offset);
  std::string ReadHeaderString(std::uint16_t offset, std::uint16_t maximum);

  // Numbers new messages from `numbering` instead of the area's own, which SetLocation starts
  // afresh: every area writing into one directory during a run shares one, so that the
  // directory is read for its highest number once. It must outlive the area's saving.
  void ShareNumbering(MsgDirNumbering& numbering) { numbering_ = &numbering; }

  // The directory as located: empty for the current one, else ending with "\".
  const std::string& Directory() const { return directory_.str(); }
  // Why the last BeginMessage made no file: its status, and the DOS error behind it (0 when
  // the message was begun).
  Status BeginStatus() const { return status_; }
  platform::DosError BeginError() const { return beginError_; }

 private:
  void DiscardPendingFile();
  void CloseLoadedFile();
  // Writes `count` bytes at `offset` of the new message's file; a failure is remembered for
  // SaveMessage.
  void WriteAt(std::int32_t offset, const void* bytes, std::uint16_t count);
  void WriteWord(std::int32_t offset, std::uint16_t value);
  // The address setters: the header's net and node, then the address's point kludge and, when
  // the other address is there already with a zone, the INTL kludge.
  void SetAddress(const NodeAddress& address, bool destination);
  void MarkAttribute(std::uint16_t bit, bool on);
  bool TestAttribute(std::uint16_t bit);
  void StartKludgeLine();
  // The area's directory, held open; empty when it cannot be opened.
  std::unique_ptr<platform::DosDirectory> OpenDirectory() const;
  // Calls `visit` with the number and the directory entry name of every message file. Answers
  // 0, or the error that ended reading the directory part way (the files visited are then only
  // some); a folder that is null visits nothing.
  platform::DosError ForEachMessage(
      platform::DosDirectory* folder,
      const std::function<void(std::int32_t, const std::string&)>& visit) const;
  platform::DosError ForEachMessage(
      const std::function<void(std::int32_t, const std::string&)>& visit) const {
    return ForEachMessage(OpenDirectory().get(), visit);
  }
  // The highest number of the messages in the directory, 1 when there is none; 0, or the error
  // of a directory that could not be opened or read through, whose highest number is not known.
  [[nodiscard]] Status ReadHighestNumber(std::int32_t& highest) const;
  // The entry of `folder` that holds message `number`, when there is one. Found entries are
  // opened and deleted through the directory by that exact name, never as a path.
  std::optional<std::string> MessageEntryName(platform::DosDirectory* folder,
                                              std::int32_t number) const;
  std::uint8_t ByteAt(std::int32_t offset);
  std::string LastReadPath() const;

  // The number one above the highest known, read from the directory the first time; 0, or the
  // error of that reading, which is tried again for the next message.
  [[nodiscard]] Status NextNumber(std::int32_t& number);
  // Names the new message's file by the first free number from NextNumber on; 0 or the DOS
  // error of the naming. `number` receives the number named, or tried last.
  [[nodiscard]] Status PublishNumbered(std::int32_t& number);

  platform::Dos& dos_;
  support::BufferedFile messageFile_;
  std::int32_t textPos_ = 190;
  bool newFilePending_ = false;
  bool messageFileOpen_ = false;
  bool loadedReadOnly_ = false;  // the loaded message's file could only be opened for reading
  Status status_ = kReady;
  Text<128> directory_;
  NodeAddress dest_;
  NodeAddress orig_;
  std::int32_t textStart_ = 190;
  std::int32_t textTerminator_ = 0;
  std::int32_t textEnd_ = 0;
  std::uint16_t defaultZone_ = 1;
  Text<8> messageDate_;
  Text<5> messageTime_;
  bool atEnd_ = false;
  std::int32_t currentNumber_ = 0;
  Text<35> searchName1_;
  Text<35> searchName2_;
  // The DOS error behind a BeginMessage that made no file, and the first write into the new
  // message's file that failed.
  platform::DosError beginError_ = platform::dos_error::kNone;
  platform::DosError writeError_ = platform::dos_error::kNone;
  MsgDirNumbering ownNumbering_;
  MsgDirNumbering* numbering_ = &ownNumbering_;
};

}  // namespace morvane::msgarea
