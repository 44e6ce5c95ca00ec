// The characters a screen shows on one row, for tests that read the screen back.
#pragma once

#include <string>

#include "platform/screen/screen.h"

namespace morvane::platform::testing {

// The row's characters, all 80 of them.
inline std::string RowChars(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= Screen::kColumns; ++column) {
    text += static_cast<char>(screen.CellAt(column, row).character);
  }
  return text;
}

// The row's characters without its trailing blanks.
inline std::string RowText(const Screen& screen, int row) {
  std::string text = RowChars(screen, row);
  return text.erase(text.find_last_not_of(' ') + 1);
}

}  // namespace morvane::platform::testing
