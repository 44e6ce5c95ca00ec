// The fields of the current header: getters, flag queries and setters. None of them touches
// the base files; the header reaches them through SaveMessage, UpdateHeader or DeleteMessage.
#include <initializer_list>
#include <string>

#include "msgarea/hudson/hudson_area.h"
#include "support/record_fields.h"
#include "support/strings.h"

namespace morvane::msgarea::hudson {

using record::GetPText;
using record::GetU16;
using record::GetU8;
using record::PutPText;
using record::PutU16;
using record::PutU8;

// Reads and changes single fields of the header record held in current_, each at its fixed offset.
// Texts go through GetPText and PutPText, numbers through the 8-bit and 16-bit accessors, and the
// Test and Mark methods through four helpers that pick one of the two flag bytes. A getter
// therefore shows what a setter has put into current_, saved or not. The record has no field for
// points, so origPoint_ and destPoint_ hold them beside it, and the address setters pass a nonzero
// point to WriteLine as well.
std::string HudsonArea::GetFromName() {
  return std::string(GetPText(current_, header::kFrom, kNameCapacity));
}
std::string HudsonArea::GetToName() {
  return std::string(GetPText(current_, header::kTo, kNameCapacity));
}
std::string HudsonArea::GetSubject() {
  return std::string(GetPText(current_, header::kSubject, header::kSubjectCapacity));
}
std::string HudsonArea::GetDateText() {
  return std::string(GetPText(current_, header::kDate, header::kDateCapacity));
}
std::string HudsonArea::GetTimeText() {
  return std::string(GetPText(current_, header::kTime, header::kTimeCapacity));
}
std::uint16_t HudsonArea::GetMessageCost() { return GetU16(current_, header::kCost); }
// The field is an unsigned 16-bit number, so despite the signed result type the value lies in 0 to
// 65535; the next two getters work alike.
std::int32_t HudsonArea::GetReplyTo() { return GetU16(current_, header::kReplyTo); }
std::int32_t HudsonArea::GetNextReply() { return GetU16(current_, header::kNextReply); }
std::int32_t HudsonArea::GetNumber() { return GetU16(current_, header::kNumber); }
std::uint16_t HudsonArea::GetBoard() { return GetU8(current_, header::kBoard); }

// Overwrites the caller's address whole. The zone comes from a single byte, net and node from two
// bytes each, and the point from origPoint_, which has to belong to the same message as current_.
void HudsonArea::GetOrigAddress(NodeAddress& address) {
  address = {GetU8(current_, header::kOrigZone), GetU16(current_, header::kOrigNet),
             GetU16(current_, header::kOrigNode), origPoint_};
}
void HudsonArea::GetDestAddress(NodeAddress& address) {
  address = {GetU8(current_, header::kDestZone), GetU16(current_, header::kDestNet),
             GetU16(current_, header::kDestNode), destPoint_};
}

bool HudsonArea::MsgFlag(std::uint8_t bit) const {
  return (GetU8(current_, header::kMsgFlags) & bit) != 0;
}
bool HudsonArea::NetFlag(std::uint8_t bit) const {
  return (GetU8(current_, header::kNetFlags) & bit) != 0;
}
// Rewrites the byte from its old value, so the other flags stay: 0x58 with bit 0x10 switched off
// becomes 0x48. The operators work in int, hence the cast back to eight bits.
void HudsonArea::SetMsgFlag(std::uint8_t bit, bool on) {
  const std::uint8_t flags = GetU8(current_, header::kMsgFlags);
  PutU8(current_, header::kMsgFlags, static_cast<std::uint8_t>(on ? flags | bit : flags & ~bit));
}
void HudsonArea::SetNetFlag(std::uint8_t bit, bool on) {
  const std::uint8_t flags = GetU8(current_, header::kNetFlags);
  PutU8(current_, header::kNetFlags, static_cast<std::uint8_t>(on ? flags | bit : flags & ~bit));
}

bool HudsonArea::TestLocal() { return MsgFlag(msg_flag::kLocal); }
bool HudsonArea::TestReceived() { return MsgFlag(msg_flag::kReceived); }
bool HudsonArea::TestPrivate() { return MsgFlag(msg_flag::kPrivate); }
bool HudsonArea::TestDeleted() { return MsgFlag(msg_flag::kDeleted); }
// The two flag bytes reuse the same bit values: 0x08 is kPrivate among the message flags but
// kCrash among the network flags. A net_flag constant must therefore go through NetFlag and
// SetNetFlag.
bool HudsonArea::TestKillSent() { return NetFlag(net_flag::kKillSent); }
bool HudsonArea::TestSent() { return NetFlag(net_flag::kSent); }
bool HudsonArea::TestFileAttach() { return NetFlag(net_flag::kFileAttach); }
bool HudsonArea::TestCrash() { return NetFlag(net_flag::kCrash); }
bool HudsonArea::TestReceiptRequest() { return NetFlag(net_flag::kReceiptRequest); }
bool HudsonArea::TestAuditRequest() { return NetFlag(net_flag::kAuditRequest); }
bool HudsonArea::TestIsReceipt() { return NetFlag(net_flag::kIsReceipt); }
bool HudsonArea::TestFileRequest() { return NetFlag(net_flag::kFileRequest); }

void HudsonArea::MarkLocal(bool on) { SetMsgFlag(msg_flag::kLocal, on); }
void HudsonArea::MarkReceived(bool on) { SetMsgFlag(msg_flag::kReceived, on); }
void HudsonArea::MarkPrivate(bool on) { SetMsgFlag(msg_flag::kPrivate, on); }
void HudsonArea::MarkKillSent(bool on) { SetNetFlag(net_flag::kKillSent, on); }
void HudsonArea::MarkSent(bool on) { SetNetFlag(net_flag::kSent, on); }
void HudsonArea::MarkFileAttach(bool on) { SetNetFlag(net_flag::kFileAttach, on); }
void HudsonArea::MarkCrash(bool on) { SetNetFlag(net_flag::kCrash, on); }
void HudsonArea::MarkReceiptRequest(bool on) { SetNetFlag(net_flag::kReceiptRequest, on); }
void HudsonArea::MarkAuditRequest(bool on) { SetNetFlag(net_flag::kAuditRequest, on); }
void HudsonArea::MarkIsReceipt(bool on) { SetNetFlag(net_flag::kIsReceipt, on); }
void HudsonArea::MarkFileRequest(bool on) { SetNetFlag(net_flag::kFileRequest, on); }

// The zone keeps its low eight bits, so 0x1FF is stored as 0xFF, while net and node are stored as
// 16-bit numbers.
void HudsonArea::SetDestAddress(const NodeAddress& address) {
  PutU8(current_, header::kDestZone, static_cast<std::uint8_t>(address.zone));
  PutU16(current_, header::kDestNet, address.net);
  PutU16(current_, header::kDestNode, address.node);
  destPoint_ = address.point;
  // Point 0 writes no line. The call is made each time a nonzero point is set, so setting the
  // address twice calls WriteLine twice.
  if (address.point != 0) WriteLine("\x01TOPT " + std::to_string(address.point));
}

void HudsonArea::SetOrigAddress(const NodeAddress& address) {
  PutU8(current_, header::kOrigZone, static_cast<std::uint8_t>(address.zone));
  PutU16(current_, header::kOrigNet, address.net);
  PutU16(current_, header::kOrigNode, address.node);
  origPoint_ = address.point;
  // The literal is split after \x01 because F is a hex digit: "\x01FMPT" would be read as the
  // character 0x1F followed by "MPT". The T of TOPT needs no such split.
  if (address.point != 0)
    WriteLine(
        "\x01"
        "FMPT " +
        std::to_string(address.point));
}

void HudsonArea::SetFromName(std::string_view name) {
  PutPText(current_, header::kFrom, kNameCapacity, name);
}
void HudsonArea::SetToName(std::string_view name) {
  PutPText(current_, header::kTo, kNameCapacity, name);
}
void HudsonArea::SetSubject(std::string_view subject) {
  PutPText(current_, header::kSubject, header::kSubjectCapacity, subject);
}
void HudsonArea::SetMessageCost(std::uint16_t cost) { PutU16(current_, header::kCost, cost); }
// The number is reduced to its low 16 bits: 65536 would be stored as 0.
void HudsonArea::SetReplyTo(std::int32_t number) {
  PutU16(current_, header::kReplyTo, static_cast<std::uint16_t>(number));
}
void HudsonArea::SetNextReply(std::int32_t number) {
  PutU16(current_, header::kNextReply, static_cast<std::uint16_t>(number));
}

namespace {

// The text padded on the left with '0' to `width` characters, or its first `width`, with
// the separator at the given places (from 1).
std::string Stamp(std::string_view text, std::size_t width, char separator,
                  std::initializer_list<std::size_t> places) {
  // The result is exactly `width` characters long, which keeps the index place - 1 below inside
  // the string for the places the two callers pass.
  std::string stamp = support::PadLeft(text, '0', static_cast<int>(width));
  for (std::size_t place : places) stamp[place - 1] = separator;
  return stamp;
}

}  // namespace

// The separators replace whatever stands at places 3 and 6: "12/31/93" becomes "12-31-93", and
// "1-31-93" is first padded to "01-31-93". An empty date becomes "00-00-00".
void HudsonArea::SetDateText(std::string_view date) {
  PutPText(current_, header::kDate, header::kDateCapacity, Stamp(date, 8, '-', {3, 6}));
}
// Text after the fifth character is dropped, so "23:59:30" is stored as "23:59"; "9:05" becomes
// "09:05".
void HudsonArea::SetTimeText(std::string_view time) {
  PutPText(current_, header::kTime, header::kTimeCapacity, Stamp(time, 5, ':', {3}));
}

}  // namespace morvane::msgarea::hudson
