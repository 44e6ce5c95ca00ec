// One interface over the two message stores: a board of a Hudson message base
// (HudsonArea) and a directory of *.MSG files (MsgDirArea). The run reads,
// writes and deletes messages only through it.
//
// Texts passed in keep at most 255 characters and are cut further by the
// field that stores them (From and To 35, Subject 72 on a Hudson board and 71
// in a *.MSG area). Operations that can fail return a status: 0, a DOS error
// number or one of the store's own codes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "support/node_address.h"

namespace morvane::msgarea {

using Status = std::uint16_t;

// Area kinds for SetAreaKind.
enum class AreaKind : std::uint8_t { kLocal = 0, kEchomail = 1, kNetmail = 2 };

class MessageArea {
 public:
  virtual ~MessageArea() = default;  // Destroy
  MessageArea(const MessageArea&) = delete;
  MessageArea& operator=(const MessageArea&) = delete;

  // Opening and closing.
  virtual void SetLocation(std::string_view location) = 0;
  [[nodiscard]] virtual Status OpenArea() = 0;
  [[nodiscard]] virtual Status CloseArea() = 0;
  [[nodiscard]] virtual Status CreateArea(std::uint16_t maxMessages, std::uint16_t maxDays) = 0;
  virtual bool SpareQuery() { return false; }
  [[nodiscard]] virtual bool LockArea() { return true; }
  [[nodiscard]] virtual bool UnlockArea() { return true; }

  // The message being built.
  virtual void SetDestAddress(const NodeAddress& address) = 0;
  virtual void SetOrigAddress(const NodeAddress& address) = 0;
  virtual void SetFromName(std::string_view name) = 0;
  virtual void SetToName(std::string_view name) = 0;
  virtual void SetSubject(std::string_view subject) = 0;
  virtual void SetMessageCost(std::uint16_t cost) = 0;
  virtual void SetReplyTo(std::int32_t number) = 0;
  virtual void SetNextReply(std::int32_t number) = 0;
  virtual void SetDateText(std::string_view date) = 0;  // MM-DD-YY
  virtual void SetTimeText(std::string_view time) = 0;  // HH:MM
  virtual void MarkLocal(bool on) = 0;
  virtual void MarkReceived(bool on) = 0;
  virtual void MarkPrivate(bool on) = 0;
  virtual void MarkCrash(bool on) = 0;
  virtual void MarkKillSent(bool on) = 0;
  virtual void MarkSent(bool on) = 0;
  virtual void MarkFileAttach(bool on) = 0;
  virtual void MarkReceiptRequest(bool on) = 0;
  virtual void MarkAuditRequest(bool on) = 0;
  virtual void MarkIsReceipt(bool on) = 0;
  virtual void MarkFileRequest(bool on) = 0;
  virtual void WriteText(std::string_view text) = 0;
  virtual void WriteChar(char c) = 0;
  virtual void WriteLine(std::string_view text) = 0;  // the text and a CR
  virtual void PutLine(std::string_view text) { WriteLine(std::string(text)); }
  [[nodiscard]] virtual Status SaveMessage() = 0;

  // The text of the current message.
  virtual char ReadChar() = 0;  // 0 once the text is used up
  virtual bool AtTextEnd() = 0;
  virtual std::string ReadLine(std::uint16_t maxLength) = 0;
  bool LineWasWrapped() const { return lineWrapped; }

  // The header of the current message.
  virtual std::string GetFromName() = 0;
  virtual std::string GetToName() = 0;
  virtual std::string GetSubject() = 0;
  virtual std::uint16_t GetMessageCost() = 0;
  virtual std::string GetDateText() = 0;
  virtual std::string GetTimeText() = 0;
  virtual std::int32_t GetReplyTo() = 0;
  virtual std::int32_t GetNextReply() = 0;
  virtual std::int32_t GetAuxNumber() { return 0; }
  virtual void SetAuxNumber(std::int32_t) {}
  virtual std::int32_t GetNumber() = 0;
  virtual void GetOrigAddress(NodeAddress& address) = 0;
  virtual void GetDestAddress(NodeAddress& address) = 0;
  virtual bool TestLocal() = 0;
  virtual bool TestCrash() = 0;
  virtual bool TestKillSent() = 0;
  virtual bool TestSent() = 0;
  virtual bool TestFileAttach() = 0;
  virtual bool TestReceiptRequest() = 0;
  virtual bool TestAuditRequest() = 0;
  virtual bool TestIsReceipt() = 0;
  virtual bool TestFileRequest() = 0;
  virtual bool TestReceived() = 0;
  virtual bool TestPrivate() = 0;
  virtual bool TestDeleted() = 0;
  virtual bool TestExportPending() = 0;

  // Positions, scanning and the rest.
  virtual std::int32_t GetPosition() = 0;
  virtual void SetPosition(std::int32_t position) = 0;
  virtual void ReadHeader() = 0;
  virtual void LoadText() = 0;
  virtual void BeginMessage() = 0;
  virtual void FindFrom(std::int32_t number) = 0;
  virtual void FindNext() = 0;
  virtual void FindPrevious() = 0;
  virtual bool WasFound() = 0;
  virtual void FindAddressedFirst(std::string_view name, std::string_view otherName) = 0;
  virtual void FindAddressedNext() = 0;
  virtual bool AddressedFound() = 0;
  virtual std::int32_t GetHighestNumber() = 0;
  virtual void SetAreaKind(AreaKind kind) = 0;
  virtual std::uint16_t GetBoard() = 0;
  virtual void UpdateHeader() = 0;
  virtual void DeleteMessage() = 0;
  virtual void SetExportPending(bool) {}
  virtual std::int32_t CountMessages() = 0;
  virtual std::int32_t GetLastReadNumber(std::int32_t user) = 0;
  virtual void SetLastReadNumber(std::int32_t user, std::int32_t number) = 0;
  virtual std::int32_t GetShownNumber() { return GetNumber(); }
  virtual std::int32_t GetTextPosition() = 0;
  virtual void SetTextPosition(std::int32_t position) = 0;

 protected:
  MessageArea() = default;

  // True when the last ReadLine ended because the line was full or the text
  // ended rather than at a CR. ReadLine sets it, LoadText clears it.
  bool lineWrapped = false;
};

// What a user of an area does with it: kRead only finds and reads messages, so a
// Hudson board opens the files of an existing base for reading only.
enum class AreaAccess : std::uint8_t { kReadWrite, kRead };

// The area an AreaId names: "H" and a Hudson board ("H007C:\HMB\"), "F" and a
// *.MSG directory; located with the rest of the id (at most 128 characters).
// Any other first letter names no area: the result is empty. The area reaches
// its files through `dos`, which outlives it.
std::unique_ptr<MessageArea> CreateMessageArea(platform::Dos& dos, std::string_view areaId,
                                               AreaAccess access = AreaAccess::kReadWrite);

}  // namespace morvane::msgarea
