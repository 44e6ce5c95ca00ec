/*
 * Turns a column and row into one cell offset and passes the text to the shared screen with a
 * single attribute byte.
 */
#include "driver/screen_output.h"

#include <cstdint>

#include "platform/screen/screen.h"

namespace morvane::driver {

void WriteAt(int column, int row, std::string_view text, int foreground, int background) {
  const long start = (static_cast<long>(row) - 1) * platform::Screen::kColumns + (column - 1);
  // Column 1 of row 0 gives -kColumns, so nothing is written.
  if (start < 0) return;
  const auto attribute = static_cast<std::uint8_t>(background * 16 + foreground);
  platform::Screen& screen = platform::TheScreen();
  screen.PutText(static_cast<std::size_t>(start), text, attribute);
}

}  // namespace morvane::driver
