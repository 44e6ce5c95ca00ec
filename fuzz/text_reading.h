// What every message area promises of the reading of a loaded text, checked against the text
// the message's bytes hold.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.h"
#include "msgarea/message_area.h"

namespace morvane::fuzz {

inline std::string Without(std::string_view text, std::string_view dropped) {
  std::string kept;
  for (const char c : text) {
    if (dropped.find(c) == std::string_view::npos) kept += c;
  }
  return kept;
}

// Read character by character from the start, the text is exactly `text`.
inline void CheckChars(msgarea::MessageArea& area, std::string_view text) {
  std::string read;
  area.LoadText();
  while (true) {
    const char c = area.ReadChar();
    if (area.AtTextEnd()) break;
    read += c;
    FUZZ_CHECK(read.size() <= text.size());
  }
  FUZZ_CHECK(read == text);
}

// Lines of at most `maxLength` characters until the text ends; put together they are the text
// without its line ends, LF and 0x8D, and at most one blank dropped where each line begins
// (matched loosely: a line of blanks may stand for any of a run of them).
inline void CheckLines(msgarea::MessageArea& area, std::string_view text, std::uint16_t maxLength) {
  const std::size_t limit = std::min<std::size_t>(maxLength, 255);
  const std::string wanted = Without(text, "\x0D\x0A\x8D");
  std::size_t at = 0;  // in wanted
  std::size_t lines = 0;
  std::size_t dropped = 0;
  area.LoadText();
  while (!area.AtTextEnd()) {
    FUZZ_CHECK(++lines <= text.size() + 2);  // an empty last line may tell the end
    const std::string line = area.ReadLine(maxLength);
    FUZZ_CHECK(line.size() <= limit);
    FUZZ_CHECK(line.find_first_of("\x0D\x0A\x8D") == std::string::npos);
    while (wanted.compare(at, line.size(), line) != 0 && at < wanted.size() && wanted[at] == ' ') {
      ++at;
      ++dropped;
    }
    FUZZ_CHECK(wanted.compare(at, line.size(), line) == 0);
    at += line.size();
  }
  dropped += wanted.size() - at;
  FUZZ_CHECK(wanted.find_first_not_of(' ', at) == std::string::npos && dropped <= lines);
}

}  // namespace morvane::fuzz
