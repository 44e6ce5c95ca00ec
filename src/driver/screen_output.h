// Text placed at fixed positions of the PC screen.
#pragma once

#include <string_view>

namespace morvane::driver {

// Writes `text` into video memory from `column`, `row` (from 1) in the colour
// `foreground` on `background`. No clipping: text runs on into the next row,
// and the console cursor does not move.
void WriteAt(int column, int row, std::string_view text, int foreground, int background);

}  // namespace morvane::driver
