#include "platform/screen/page_text.h"

#include <cstring>

namespace morvane::platform {

std::size_t RowText(const Cell* row, const GlyphTable& glyphs, char* out) noexcept {
  int end = Screen::kColumns;
  // Code 0 shows as a blank on the PC, so it trails like one.
  while (end > 0 && (row[end - 1].character == ' ' || row[end - 1].character == 0)) --end;
  std::size_t size = 0;
  for (int column = 0; column < end; ++column) {
    // Always the whole glyph: a copy of fixed size is a few moves, where one
    // of the glyph's own size is a call; the bytes past it are overwritten
    // by the next glyph or lie beyond the row's text, within `out`.
    const Glyph& glyph = glyphs[row[column].character];
    std::memcpy(out + size, glyph.bytes, Glyph::kMaxBytes);
    size += glyph.size;
  }
  return size;
}

}  // namespace morvane::platform
