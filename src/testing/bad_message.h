// Refused echomail as GEcho leaves it in its BadMessage directory: the 190-byte
// stored-message header, laid out by hand (not by the program's own header
// code), then the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/node_address.h"

namespace morvane::fixtures {

// "2:280/1", with ".point" only for a point: the form of FROM: lines and kludges.
std::string MailAddressText(const NodeAddress& address);

struct MsgDate {
  int year = 2026;  // four digits
  int month = 1;
  int day = 1;
  int hour = 12;
  int minute = 0;
  int second = 0;
};

// A header with only the three names and zeros elsewhere, then `text` as it is
// (no closing NUL): for tests that shape the text line by line.
std::string BadMessageBytes(std::string_view text, std::string_view from = "Joe User",
                            std::string_view to = "All");

struct BadMessage {
  std::string fromName;
  std::string toName;
  std::string subject;
  MsgDate written;
  NodeAddress sender;    // the node GEcho received it from; also the header's origin
  NodeAddress receiver;  // this system; the header's destination
  std::string type;      // "Duplicate", "Security violation", "Unknown area"
  std::string area;      // the echo tag
  std::string after;     // the text after the "AREA:" line, each line ending in CR
};

// The whole file: the header with the date text and stamps of `written`, the
// lines GEcho puts in front ("FROM:", "TYPE:"), the message's own "AREA:" line,
// the rest of the text and a closing NUL.
std::string BadMessageBytes(const BadMessage& message);

}  // namespace morvane::fixtures
