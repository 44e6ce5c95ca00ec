// *.MSG netmails as the program must write them, for tests: the 190-byte header
// laid out field by field, followed by the text. The refused messages of
// bad_message.h are built on it too.
#pragma once

#include <cstdint>
#include <string>

#include "support/node_address.h"

namespace morvane::fixtures {

struct NetmailFields {
  std::string from;
  std::string to;
  std::string subject;
  std::string dateTime;  // the 20-byte date and time field, up to its NUL
  NodeAddress orig;      // net and node go into the header
  NodeAddress dest;
  std::uint32_t writtenStamp = 0;
  std::uint32_t arrivedStamp = 0;
  std::uint16_t attributes = 0x0101;  // private and local
  std::string text;
};

std::string NetmailBytes(const NetmailFields& fields);

}  // namespace morvane::fixtures
