#include "platform/screen/text_screen.h"

#include <algorithm>

namespace morvane::platform {

void TextScreen::PutCell(std::size_t index, Cell cell) {
  if (index >= kVideoCells) return;
  if (index >= kPageCells) {
    cells_[index] = cell;  // off the visible page: kept, never shown
    return;
  }
  if (observer_ != nullptr) observer_->RowWriting(static_cast<int>(index / kColumns) + 1);
  cells_[index] = cell;
  if (observer_ != nullptr) observer_->PageChanged();
}

void TextScreen::PutText(std::size_t index, std::string_view text, std::uint8_t attribute) {
  // The observer hears of each row once, before its cells change, and of the
  // page once at the end: what PutCell tells per cell, in fewer calls.
  if (index >= kVideoCells) return;
  const std::size_t count = std::min(text.size(), kVideoCells - index);
  bool visible = false;
  for (std::size_t done = 0; done < count;) {
    std::size_t run = count - done;
    if (index < kPageCells) {
      run = std::min(run, kColumns - index % kColumns);  // the rest of this row
      if (observer_ != nullptr) observer_->RowWriting(static_cast<int>(index / kColumns) + 1);
      visible = true;
    }
    Cell* cell = cells_.data() + index;
    for (std::size_t i = 0; i < run; ++i) {
      cell[i] = Cell{static_cast<std::uint8_t>(text[done + i]), attribute};
    }
    index += run;
    done += run;
  }
  if (visible && observer_ != nullptr) observer_->PageChanged();
}

Cell TextScreen::CellAt(int column, int row) const {
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return Cell{};
  return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
}

void TextScreen::ClearScreen() {
  if (observer_ != nullptr) observer_->PageClearing();
  std::fill_n(cells_.begin(), kPageCells, Cell{' ', attribute_});
  column_ = 1;
  row_ = 1;
  if (observer_ != nullptr) observer_->PageChanged();
}

void TextScreen::GotoXY(int column, int row) {
  // Like the console library: a place outside the screen leaves the cursor where it is.
  if (column < 1 || column > kColumns || row < 1 || row > kRows) return;
  column_ = column;
  row_ = row;
}

void TextScreen::SetTextColor(int colour) {
  const auto value = static_cast<std::uint8_t>(colour);
  const std::uint8_t blink = value > 15 ? 0x80 : 0x00;
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x70) | (value & 0x0F) | blink);
}

void TextScreen::SetTextBackground(int colour) {
  const auto value = static_cast<std::uint8_t>(colour);
  attribute_ = static_cast<std::uint8_t>((attribute_ & 0x8F) | ((value & 0x07) << 4));
}

void TextScreen::Write(std::string_view text) {
  if (text.empty()) return;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\r') {
      column_ = 1;
      ++i;
    } else if (text[i] == '\n') {
      LineFeed();
      ++i;
    } else {
      i += WriteGlyphs(text.substr(i));
    }
  }
  if (observer_ != nullptr) observer_->PageChanged();
}

void TextScreen::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void TextScreen::Flush() {
  if (observer_ != nullptr) observer_->Flush();
}

std::size_t TextScreen::WriteGlyphs(std::string_view text) {
  // The observer hears of the row once for the glyphs that go into it.
  if (observer_ != nullptr) observer_->RowWriting(row_);
  const std::size_t room = std::min(text.size(), static_cast<std::size_t>(kColumns - column_ + 1));
  std::size_t count = 0;
  while (count < room && text[count] != '\r' && text[count] != '\n') ++count;
  Cell* const cell = cells_.data() + static_cast<std::size_t>((row_ - 1) * kColumns + column_ - 1);
  const std::uint8_t attribute = attribute_;
  for (std::size_t i = 0; i < count; ++i) {
    cell[i] = Cell{static_cast<std::uint8_t>(text[i]), attribute};
  }
  column_ += static_cast<int>(count);
  if (column_ > kColumns) {  // the console wraps at once, as on the PC
    column_ = 1;
    LineFeed();
  }
  return count;
}

void TextScreen::LineFeed() {
  if (row_ < kRows) {
    ++row_;
  } else {
    ScrollUp();
  }
}

void TextScreen::ScrollUp() {
  if (observer_ != nullptr) observer_->PageScrolling();
  std::copy(cells_.begin() + kColumns, cells_.begin() + kPageCells, cells_.begin());
  std::fill(cells_.begin() + (kPageCells - kColumns), cells_.begin() + kPageCells,
            Cell{' ', attribute_});
}

}  // namespace morvane::platform
