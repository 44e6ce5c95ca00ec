#include "testing/bad_message.h"

#include <cstdio>

#include "support/record_fields.h"

namespace morvane::fixtures {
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
std::uint32_t PackedStamp(const MsgDate& date) {
  const auto time =
      static_cast<std::uint32_t>(date.hour << 11 | date.minute << 5 | date.second / 2);
  const auto day = static_cast<std::uint32_t>((date.year - 1980) << 9 | date.month << 5 | date.day);
  return day << 16 | time;
}

std::string Header(std::string_view from, std::string_view to, std::string_view subject) {
  std::string bytes(kHeaderSize, '\0');
  const record::Bytes r = record::BytesOf(bytes);
  record::PutZText(r, 0, 36, from);
  record::PutZText(r, 36, 36, to);
  record::PutZText(r, 72, 72, subject);
  return bytes;
}

}  // namespace

std::string AddressText(const NodeAddress& address) {
  char text[32];
  if (address.point != 0) {
    std::snprintf(text, sizeof text, "%u:%u/%u.%u", address.zone, address.net, address.node,
                  address.point);
  } else {
    std::snprintf(text, sizeof text, "%u:%u/%u", address.zone, address.net, address.node);
  }
  return text;
}

std::string BadMessageBytes(std::string_view text, std::string_view from, std::string_view to) {
  return Header(from, to, "Test").append(text);
}

std::string BadMessageBytes(const BadMessage& message) {
  std::string bytes = Header(message.fromName, message.toName, message.subject);
  const record::Bytes r = record::BytesOf(bytes);
  record::PutZText(r, 144, 20, DateTimeText(message.written));
  // TimesRead, Cost, ReplyTo, Attributes and NextReply stay 0: GEcho leaves them unset on the
  // echomail it refuses. The arrival stamp is the written one; the fixture needs no transit time.
  record::PutU16(r, 166, message.receiver.node);
  record::PutU16(r, 168, message.sender.node);
  record::PutU16(r, 172, message.sender.net);
  record::PutU16(r, 174, message.receiver.net);
  record::PutU32(r, 176, PackedStamp(message.written));
  record::PutU32(r, 180, PackedStamp(message.written));

  bytes += "FROM: " + AddressText(message.sender) + "\r";
  bytes += "TYPE: " + message.type + "\r";
  bytes += "AREA:" + message.area + "\r";
  bytes += message.after;
  bytes += '\0';
  return bytes;
}

}  // namespace morvane::fixtures
