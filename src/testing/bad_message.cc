#include "testing/bad_message.h"

#include <cstdio>

#include "testing/netmail_bytes.h"

namespace morvane::fixtures {
namespace {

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

}  // namespace

std::string MailAddressText(const NodeAddress& address) {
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
  NetmailFields fields;
  fields.from = from;
  fields.to = to;
  fields.subject = "Test";
  fields.attributes = 0;
  fields.text = text;
  return NetmailBytes(fields);
}

std::string BadMessageBytes(const BadMessage& message) {
  // TimesRead, Cost, ReplyTo, Attributes and NextReply stay 0: GEcho leaves them unset on the
  // echomail it refuses. The arrival stamp is the written one; the fixture needs no transit time.
  NetmailFields fields;
  fields.from = message.fromName;
  fields.to = message.toName;
  fields.subject = message.subject;
  fields.dateTime = DateTimeText(message.written);
  fields.orig = message.sender;
  fields.dest = message.receiver;
  fields.writtenStamp = PackedStamp(message.written);
  fields.arrivedStamp = fields.writtenStamp;
  fields.attributes = 0;
  fields.text = "FROM: " + MailAddressText(message.sender) + "\r";
  fields.text += "TYPE: " + message.type + "\r";
  fields.text += "AREA:" + message.area + "\r";
  fields.text += message.after;
  fields.text += '\0';
  return NetmailBytes(fields);
}

}  // namespace morvane::fixtures
