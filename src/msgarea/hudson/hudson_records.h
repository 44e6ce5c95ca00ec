// The records of a Hudson message base, as bytes at fixed offsets (little-endian numbers,
// length-prefixed texts). Read and written with support/record_fields.h.
//
//   MSGINFO.BBS   406 bytes, one record: lowest, highest, active total, 200 board counts
//   MSGIDX.BBS      3 per message: number (0xFFFF deleted), board
//   MSGTOIDX.BBS   36 per message: addressee, text of 35
//   MSGHDR.BBS    187 per message: the header below
//   MSGTXT.BBS    256 per block: text of 255
//   LASTREAD.BBS  400 per user: 200 last-read numbers
//   ECHOMAIL.BBS, NETMAIL.BBS  2 per exported message: its MSGHDR.BBS record number
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/record_fields.h"

namespace morvane::msgarea::hudson {

inline constexpr std::size_t kInfoSize = 406;
inline constexpr std::size_t kIndexEntrySize = 3;
inline constexpr std::size_t kToEntrySize = 36;
inline constexpr std::size_t kHeaderSize = 187;
inline constexpr std::size_t kBlockSize = 256;
inline constexpr std::size_t kLastReadSize = 400;
inline constexpr std::size_t kScanLogEntrySize = 2;

// Writers take turns through a lock on the byte just past the MSGINFO.BBS record.
inline constexpr std::uint32_t kLockOffset = 406;

inline constexpr std::uint16_t kBoardCount = 200;
inline constexpr std::uint16_t kDeletedNumber = 0xFFFF;
inline constexpr std::size_t kMaxTextBlocks = 64;
inline constexpr std::size_t kBlockCapacity = 255;
// MSGTXT.BBS takes no new message once it holds more blocks than this.
inline constexpr std::int64_t kMaxBaseBlocks = 0xFF00;
inline constexpr std::size_t kNameCapacity = 35;

inline constexpr std::string_view kDeletedToName = "* Deleted *";
inline constexpr std::string_view kReceivedToName = "* Received *";

inline constexpr bool IsCountedBoard(std::uint32_t board) {
  return board >= 1 && board <= kBoardCount;
}

namespace info {
inline constexpr std::size_t kLowest = 0;
inline constexpr std::size_t kHighest = 2;
inline constexpr std::size_t kActive = 4;
// The active messages of board 1 to 200.
inline constexpr std::size_t BoardCount(std::uint16_t board) { return 4 + 2 * std::size_t{board}; }
}  // namespace info

namespace index_entry {
inline constexpr std::size_t kNumber = 0;
inline constexpr std::size_t kBoard = 2;
}  // namespace index_entry

namespace header {
inline constexpr std::size_t kNumber = 0;
inline constexpr std::size_t kReplyTo = 2;
inline constexpr std::size_t kNextReply = 4;
inline constexpr std::size_t kTimesRead = 6;
inline constexpr std::size_t kFirstBlock = 8;
inline constexpr std::size_t kBlocks = 10;
inline constexpr std::size_t kDestNet = 12;
inline constexpr std::size_t kDestNode = 14;
inline constexpr std::size_t kOrigNet = 16;
inline constexpr std::size_t kOrigNode = 18;
inline constexpr std::size_t kDestZone = 20;
inline constexpr std::size_t kOrigZone = 21;
inline constexpr std::size_t kCost = 22;
inline constexpr std::size_t kMsgFlags = 24;
inline constexpr std::size_t kNetFlags = 25;
inline constexpr std::size_t kBoard = 26;
inline constexpr std::size_t kTime = 27;  // text of 5
inline constexpr std::size_t kTimeCapacity = 5;
inline constexpr std::size_t kDate = 33;  // text of 8
inline constexpr std::size_t kDateCapacity = 8;
inline constexpr std::size_t kTo = 42;    // text of 35
inline constexpr std::size_t kFrom = 78;  // text of 35
inline constexpr std::size_t kSubject = 114;
inline constexpr std::size_t kSubjectCapacity = 72;
}  // namespace header

// Bits of the header's message flags.
namespace msg_flag {
inline constexpr std::uint8_t kDeleted = 0x01;
inline constexpr std::uint8_t kNetPending = 0x02;
inline constexpr std::uint8_t kNetmail = 0x04;
inline constexpr std::uint8_t kPrivate = 0x08;
inline constexpr std::uint8_t kReceived = 0x10;
inline constexpr std::uint8_t kEchoPending = 0x20;
inline constexpr std::uint8_t kLocal = 0x40;
}  // namespace msg_flag

// Bits of the header's network flags.
namespace net_flag {
inline constexpr std::uint8_t kKillSent = 0x01;
inline constexpr std::uint8_t kSent = 0x02;
inline constexpr std::uint8_t kFileAttach = 0x04;
inline constexpr std::uint8_t kCrash = 0x08;
inline constexpr std::uint8_t kReceiptRequest = 0x10;
inline constexpr std::uint8_t kAuditRequest = 0x20;
inline constexpr std::uint8_t kIsReceipt = 0x40;
inline constexpr std::uint8_t kFileRequest = 0x80;
}  // namespace net_flag

using InfoRecord = std::array<std::uint8_t, kInfoSize>;
using HeaderRecord = std::array<std::uint8_t, kHeaderSize>;
using LastReadRecord = std::array<std::uint8_t, kLastReadSize>;
// The highest message number of each board, board b at [b - 1].
using BoardHighs = std::array<std::uint16_t, kBoardCount>;

// Counters stay within 0 to 0xFFFF: a base whose counters were already wrong does not wrap.
inline void CountDown(InfoRecord& counters, std::size_t at) {
  const std::uint16_t value = record::GetU16(counters, at);
  if (value > 0) record::PutU16(counters, at, static_cast<std::uint16_t>(value - 1));
}
inline void CountUp(InfoRecord& counters, std::size_t at) {
  const std::uint16_t value = record::GetU16(counters, at);
  if (value < 0xFFFF) record::PutU16(counters, at, static_cast<std::uint16_t>(value + 1));
}

}  // namespace morvane::msgarea::hudson
