#include "platform/screen/page_text.h"

#include <cstring>

namespace morvane::platform {

std::size_t RowText(const Cell* row, const GlyphTable& glyphs, char* out) noexcept {
  int end = Screen::kColumns;
  // Code 0 shows as a blank on the PC, so it trails like one.
  while (end > 0 && (row[end - 1].character == ' ' || row[end - 1].character == 0)) --end;
  std::size_t size = 0;
  for (int column = 0; column < end; ++column) {
    const Glyph& glyph = glyphs[row[column].character];
    std::memcpy(out + size, glyph.bytes, glyph.size);
    size += glyph.size;
  }
  return size;
}

}  // namespace morvane::platform
