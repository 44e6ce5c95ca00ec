// The bytes that shape a message text, in either store: a line ends at a carriage return; a
// line feed and the soft carriage return 0x8D (where an editor wrapped the line) end none; 0x1A
// marks the end of a text file.
#pragma once

namespace morvane::msgarea {

inline constexpr char kCarriageReturn = 0x0D;
inline constexpr char kLineFeed = 0x0A;
inline constexpr char kSoftCarriageReturn = static_cast<char>(0x8D);
inline constexpr char kEndOfFile = 0x1A;

}  // namespace morvane::msgarea
