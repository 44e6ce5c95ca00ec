// One refused echomail message as GEcho leaves it in its BadMessage directory: the 190-byte
// stored-message header, then the lines GEcho puts in front ("FROM:", "TYPE:") and the
// message's own "AREA:" line, the rest of the text, and a closing NUL.
#pragma once

#include <cstdint>
#include <string>

namespace morvane::tools {

struct Address {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;
};

// "2:280/1", with ".point" only for a point.
std::string AddressText(const Address& address);

struct MsgDate {
  int year = 2026;  // four digits
  int month = 1;
  int day = 1;
  int hour = 12;
  int minute = 0;
  int second = 0;
};

struct BadMessage {
  std::string fromName;
  std::string toName;
  std::string subject;
  MsgDate written;
  Address sender;     // the node GEcho received it from; also the header's origin
  Address receiver;   // this system; the header's destination
  std::string type;   // "Duplicate", "Security violation", "Unknown area"
  std::string area;   // the echo tag
  std::string after;  // the text after the "AREA:" line, each line ending in CR
};

// The whole file.
std::string BadMessageBytes(const BadMessage& message);

}  // namespace morvane::tools
