#include "msgarea/kludge_text.h"

#include <array>

#include "support/text.h"

namespace morvane::msgarea {
namespace {

constexpr std::size_t kMsgIdAddressCapacity = 24;
constexpr std::uint32_t kSecondsPerDay = 86400;

}  // namespace

std::string MsgIdAddressText(const NodeAddress& address, std::string_view domain) {
  Text<kMsgIdAddressCapacity> text = KludgeAddressText(address);
  if (!domain.empty()) {
    text += "@";
    text += domain;
  }
  return text.str();
}

std::string MsgIdKludge(const NodeAddress& address, std::string_view domain, std::uint32_t serial) {
  return "\x01MSGID: " + MsgIdAddressText(address, domain) + " " + HexText8(serial);
}

std::uint32_t MsgIdSerials::Next(const platform::DosDate& at) {
  const std::uint32_t now = SecondsSince1970(at);
  // Unsigned: after the last serial of the 32 bits the clock's comes again.
  last_ = any_ && last_ + 1 > now ? last_ + 1 : now;
  any_ = true;
  return last_;
}

std::string HexText8(std::uint32_t value) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
  return text;
}

std::uint32_t SecondsSince1970(const platform::DosDate& at) {
  std::array<std::uint32_t, 12> monthDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::uint32_t total = 0;
  for (int year = 1970; year < at.year; ++year)
    total += (year % 4 == 0 ? 366 : 365) * kSecondsPerDay;
  monthDays[1] = at.year % 4 == 0 ? 29 : 28;
  for (int month = 1; month < at.month && month <= 12; ++month) {
    total += monthDays[month - 1] * kSecondsPerDay;
  }
  return total + static_cast<std::uint32_t>(at.day - 1) * kSecondsPerDay +
         static_cast<std::uint32_t>(at.hour * 3600 + at.minute * 60 + at.second);
}

}  // namespace morvane::msgarea
