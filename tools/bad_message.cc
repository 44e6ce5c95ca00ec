#include "bad_message.h"

#include <cstdio>

#include "field_bytes.h"

namespace morvane::tools {
namespace {

constexpr std::size_t kHeaderSize = 190;
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "01 Jan 26  12:00:00"
std::string DateTimeText(const MsgDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", date.day,
                kMonthNames[date.month - 1], date.year % 100, date.hour, date.minute, date.second);
  return text;
}

// DOS packed date and time: the time half in the low word.
std::uint32_t DosDateTime(const MsgDate& date) {
  const auto time =
      static_cast<std::uint32_t>(date.hour << 11 | date.minute << 5 | date.second / 2);
  const auto day = static_cast<std::uint32_t>((date.year - 1980) << 9 | date.month << 5 | date.day);
  return day << 16 | time;
}

}  // namespace

std::string AddressText(const Address& address) {
  char text[32];
  if (address.point != 0) {
    std::snprintf(text, sizeof text, "%u:%u/%u.%u", address.zone, address.net, address.node,
                  address.point);
  } else {
    std::snprintf(text, sizeof text, "%u:%u/%u", address.zone, address.net, address.node);
  }
  return text;
}

std::string BadMessageBytes(const BadMessage& message) {
  std::string bytes(kHeaderSize, '\0');
  PutText(bytes, 0, 36, message.fromName);
  PutText(bytes, 36, 36, message.toName);
  PutText(bytes, 72, 72, message.subject);
  PutText(bytes, 144, 20, DateTimeText(message.written));
  // TimesRead, Cost, ReplyTo, Attributes and NextReply stay 0: GEcho leaves them unset on the
  // echomail it refuses. The arrival stamp is the written one; the sample needs no transit time.
  PutU16(bytes, 166, message.receiver.node);
  PutU16(bytes, 168, message.sender.node);
  PutU16(bytes, 172, message.sender.net);
  PutU16(bytes, 174, message.receiver.net);
  PutU32(bytes, 176, DosDateTime(message.written));
  PutU32(bytes, 180, DosDateTime(message.written));

  bytes += "FROM: " + AddressText(message.sender) + "\r";
  bytes += "TYPE: " + message.type + "\r";
  bytes += "AREA:" + message.area + "\r";
  bytes += message.after;
  bytes += '\0';
  return bytes;
}

}  // namespace morvane::tools
