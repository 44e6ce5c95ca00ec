/*
 * Builds one line from an area's characters, then leaves the area's position where the next call
 * must start. That position and lineWrapped are all that this code carries over between calls.
 */
#include "msgarea/wrapped_line.h"

#include <algorithm>

#include "msgarea/text_bytes.h"
#include "support/strings.h"

namespace morvane::msgarea {

std::string ReadWrappedLine(MessageArea& area, std::uint16_t maxLength, bool& lineWrapped) {
  const std::size_t limit = std::min<std::size_t>(maxLength, support::kTextCapacity);
  // Taken before the flag is reset, as it describes the previous line.
  bool dropLeadingBlank = lineWrapped;
  lineWrapped = true;
  std::string line;
  std::size_t lastBlankLength = 0;
  std::int32_t afterLastBlank = 0;
  bool endedAtCr = false;
  char c = area.ReadChar();
  while (!endedAtCr && line.size() < limit && !area.AtTextEnd()) {
    switch (c) {
      case '\0':
      case kLineFeed:
      case kSoftCarriageReturn:
        break;
      case kCarriageReturn:
        endedAtCr = true;
        lineWrapped = false;
        break;
      case ' ':
        if (line.empty() && dropLeadingBlank) {
          dropLeadingBlank = false;
        } else {
          line += c;
          lastBlankLength = line.size();
          afterLastBlank = area.GetTextPosition();
        }
        break;
      default:
        line += c;
    }
    if (!endedAtCr) c = area.ReadChar();
  }
  if (endedAtCr || area.AtTextEnd()) return line;
  // The line is full and one character was read ahead.
  if (lastBlankLength == 0) {
    area.SetTextPosition(area.GetTextPosition() - 1);
  } else {
    // With limit 4 and "ab cdef", "ab c" is full and "d" read ahead; the line becomes "ab " and
    // reading resumes at "c".
    line.resize(lastBlankLength);
    area.SetTextPosition(afterLastBlank);
  }
  return line;
}

}  // namespace morvane::msgarea
