// Names of message files in a *.MSG directory: the message number in decimal
// and the extension ".MSG", matched without regard to letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace morvane::msgarea {

// The number of the message stored in `fileName`, or nothing when the name is
// not a message. A message name has exactly one ".", the extension "MSG" in any
// letter case, and before it a number by the rule for numbers in text ("0012",
// " 12", "+12" and "$C" are all 12). Numbers start at 1: 0 and negative numbers
// are not messages, since 0 stands for "no message" in every scan and a valid
// "0" cannot be told from an invalid text. Names such as "12.MSG.BAK" or
// "1.2.MSG" are not messages either: DOS could never hold them, and taking them
// as 12 or 1 would give one number to two files.
std::optional<std::int32_t> MessageNumberOf(std::string_view fileName);

inline bool IsMessageFileName(std::string_view fileName) {
  return MessageNumberOf(fileName).has_value();
}

// The file name a new message gets: the number in decimal and ".msg" in lower case, the
// spelling Unix tools look for; GEcho and the other DOS tools find it under any case.
std::string MessageFileName(std::uint32_t number);

}  // namespace morvane::msgarea
