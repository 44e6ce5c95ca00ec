// The 190-byte header at the start of every *.MSG file (the FidoNet stored
// message layout). Numbers are little-endian; text fields are NUL-terminated
// byte arrays. The header is read and written field by field at fixed offsets,
// never by laying a struct over the bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "support/dos_date_time.h"
#include "support/text.h"

namespace morvane::msgarea {

inline constexpr std::size_t kMsgHeaderSize = 190;

// Where each field starts, for code that reads or patches single fields in a file.
namespace msg_header_offset {
inline constexpr std::size_t kFromName = 0;
inline constexpr std::size_t kToName = 36;
inline constexpr std::size_t kSubject = 72;
inline constexpr std::size_t kDateTimeText = 144;
inline constexpr std::size_t kTimesRead = 164;
inline constexpr std::size_t kDestNode = 166;
inline constexpr std::size_t kOrigNode = 168;
inline constexpr std::size_t kCost = 170;
inline constexpr std::size_t kOrigNet = 172;
inline constexpr std::size_t kDestNet = 174;
inline constexpr std::size_t kWrittenStamp = 176;
inline constexpr std::size_t kArrivedStamp = 180;
inline constexpr std::size_t kReplyTo = 184;
inline constexpr std::size_t kAttributes = 186;  // bits 0-7; bits 8-15 at 187
inline constexpr std::size_t kNextReply = 188;
}  // namespace msg_header_offset

// Attribute bits the program sets, clears or tests. Bits 5, 6, 9, 10 and 15 are
// never touched: zero in new messages, kept as found in existing ones.
namespace msg_attribute {
inline constexpr std::uint16_t kPrivate = 0x0001;
inline constexpr std::uint16_t kCrash = 0x0002;
inline constexpr std::uint16_t kReceived = 0x0004;
inline constexpr std::uint16_t kSent = 0x0008;
inline constexpr std::uint16_t kFileAttached = 0x0010;
inline constexpr std::uint16_t kKillSent = 0x0080;
inline constexpr std::uint16_t kLocal = 0x0100;
inline constexpr std::uint16_t kFileRequest = 0x0800;
inline constexpr std::uint16_t kReturnReceiptRequest = 0x1000;
inline constexpr std::uint16_t kIsReturnReceipt = 0x2000;
inline constexpr std::uint16_t kAuditRequest = 0x4000;
}  // namespace msg_attribute

struct MsgFileHeader {
  Text<35> fromName;      // 36-byte field
  Text<35> toName;        // 36-byte field
  Text<71> subject;       // 72-byte field
  Text<19> dateTimeText;  // 20-byte field
  std::uint16_t timesRead = 0;
  std::uint16_t destNode = 0;
  std::uint16_t origNode = 0;
  std::uint16_t cost = 0;
  std::uint16_t origNet = 0;
  std::uint16_t destNet = 0;
  support::DosDateTime writtenStamp;
  support::DosDateTime arrivedStamp;
  std::uint16_t replyTo = 0;
  std::uint16_t attributes = 0;
  std::uint16_t nextReply = 0;
};

using MsgHeaderBytes = std::array<std::uint8_t, kMsgHeaderSize>;

// Text fields take the bytes up to the first NUL, at most the field's capacity.
MsgFileHeader ParseMsgFileHeader(const std::uint8_t (&bytes)[kMsgHeaderSize]);
// Text fields are written as at most their capacity followed by NUL, zeros behind.
MsgHeaderBytes SerializeMsgFileHeader(const MsgFileHeader& header);

// Whether the stored sender and addressee both begin with "GEcho" (letter case
// counts): GEcho's own messages to itself, which the bad-message scan leaves alone.
bool IsGEchoToGEcho(const std::uint8_t (&header)[kMsgHeaderSize]);

}  // namespace morvane::msgarea
