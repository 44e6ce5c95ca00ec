// The MSGID kludge: its address text and its serial, as the caller numbers its
// messages, in hexadecimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/node_address.h"

namespace morvane::msgarea {

// The address as KludgeAddressText gives it and "@domain" when the domain is not empty; cut to
// 24 characters after the address, after the point and after the domain.
std::string MsgIdAddressText(const NodeAddress& address, std::string_view domain);

// 0x01 "MSGID: ", MsgIdAddressText, a blank and `serial` as HexText8.
std::string MsgIdKludge(const NodeAddress& address, std::string_view domain, std::uint32_t serial);

// The value as eight lower-case hexadecimal digits.
std::string HexText8(std::uint32_t value);

}  // namespace morvane::msgarea
