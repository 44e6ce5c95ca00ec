// The characters of a screen row as host text, shared by the transcript and the dump.
#pragma once

#include <cstddef>

#include "platform/screen/cp437.h"
#include "platform/screen/screen.h"

namespace morvane::platform {

// The most bytes RowText writes.
inline constexpr std::size_t kMaxRowTextBytes = Screen::kColumns * Glyph::kMaxBytes;

// Writes the characters of the `Screen::kColumns` cells at `row` to `out` in
// `glyphs`, trailing blanks left out, and returns the number of bytes.
// Allocates nothing and is async-signal-safe.
std::size_t RowText(const Cell* row, const GlyphTable& glyphs, char* out) noexcept;

}  // namespace morvane::platform
