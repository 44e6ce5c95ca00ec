// The PC character set (code page 437) as text of the host.
//
// Every one of the 256 character codes of a screen cell is shown as a glyph,
// the control codes 0x01-0x1F and 0x7F included (the PC draws smileys, arrows
// and a house there), so no cell can ever put a control byte on the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace morvane::platform {

// The bytes that show one character code in some character set.
struct Glyph {
  static constexpr std::size_t kMaxBytes = 7;
  char bytes[kMaxBytes] = {};
  std::uint8_t size = 0;
};

using GlyphTable = std::array<Glyph, 256>;

// Code page 437 in UTF-8, whatever the locale; code 0 (an empty cell) shows as a blank.
GlyphTable Cp437ToUtf8();

// Code page 437 in `charset` (an iconv name, e.g. the locale's CODESET); a glyph
// the charset cannot show becomes "?".
GlyphTable Cp437ToCharset(const char* charset);

}  // namespace morvane::platform
