/*
 * Builds MSGID lines: the address text grows in a string of limited length and is then joined with
 * the serial in hexadecimal.
 */
#include "msgarea/kludge_text.h"

#include "support/text.h"

namespace morvane::msgarea {
namespace {

constexpr std::size_t kMsgIdAddressCapacity = 24;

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

std::string HexText8(std::uint32_t value) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text(8, '0');
  // Fills from the last digit back, four bits a turn, so leading zeros stay: 0x1F gives
  // "0000001f".
  for (int i = 7; i >= 0; --i, value >>= 4) text[i] = kDigits[value & 0xF];
  return text;
}

}  // namespace morvane::msgarea
