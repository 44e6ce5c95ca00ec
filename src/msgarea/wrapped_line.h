// Reading a message text as word-wrapped lines, over any area's character
// reading: a line ends at CR (not stored); LF and the soft line end 0x8D are
// dropped; a line that reaches the maximum length is cut after its last blank
// (the blank stays) or, without a blank, at the maximum, and reading resumes
// behind the cut; a blank that opens the line after a wrapped one is dropped.
#pragma once

#include <cstdint>
#include <string>

#include "msgarea/message_area.h"

namespace morvane::msgarea {

// The next line of `area`'s loaded text, at most `maxLength` (and 255) characters. Uses the
// area's ReadChar, AtTextEnd and Get/SetTextPosition; `lineWrapped` is the area's flag: true
// on entry when the line before was wrapped, and afterwards false only when this line ended at
// a CR.
std::string ReadWrappedLine(MessageArea& area, std::uint16_t maxLength, bool& lineWrapped);

}  // namespace morvane::msgarea
