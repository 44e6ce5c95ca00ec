// The cell model of the PC text screen: video memory and the console that
// writes into it. What the host sees is left to a PageObserver (a renderer),
// which hears of every change of the visible page.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/screen/screen.h"

namespace morvane::platform {

// What a renderer hears from a TextScreen. Rows are counted from 1.
class PageObserver {
 public:
  virtual ~PageObserver() = default;
  // Before a cell of visible row `row` changes.
  virtual void RowWriting(int row) = 0;
  // Before the console moves the page up one row.
  virtual void PageScrolling() = 0;
  // Before the page is cleared.
  virtual void PageClearing() = 0;
  // After the visible page changed.
  virtual void PageChanged() = 0;
  // Show the page now.
  virtual void Flush() = 0;
  // The last output of the run: everything shown, the host left in order.
  virtual void Finish() = 0;
  // As Finish, from a signal handler: async-signal-safe, best effort.
  virtual void FinishFromSignal() noexcept = 0;
  // From the handler of a stop (SIGTSTP), before the program stops: the host left as the shell
  // needs it meanwhile. Async-signal-safe.
  virtual void StopFromSignal() noexcept {}
  // From the handler of SIGCONT: the page shown again as it is. Async-signal-safe.
  virtual void ContinueFromSignal() noexcept {}
};

class TextScreen final : public Screen {
 public:
  static constexpr std::size_t kPageCells = kColumns * kRows;

  // Observer null (the default) means the screen is kept in memory only.
  void SetObserver(PageObserver* observer) { observer_ = observer; }
  PageObserver* Observer() const { return observer_; }

  // The visible page, kPageCells cells, row by row.
  const Cell* Page() const { return cells_.data(); }
  // Any cell of video memory; a blank past its end.
  Cell VideoCell(std::size_t index) const { return index < kVideoCells ? cells_[index] : Cell{}; }
  bool CursorVisible() const { return cursorVisible_; }

  void PutCell(std::size_t index, Cell cell) override;
  void PutText(std::size_t index, std::string_view text, std::uint8_t attribute) override;
  Cell CellAt(int column, int row) const override;

  void ClearScreen() override;
  void GotoXY(int column, int row) override;
  int CursorColumn() const override { return column_; }
  int CursorRow() const override { return row_; }
  void SetTextColor(int colour) override;
  void SetTextBackground(int colour) override;
  std::uint8_t TextAttribute() const override { return attribute_; }
  void Write(std::string_view text) override;
  void WriteLine(std::string_view text) override;
  void HideCursor() override { cursorVisible_ = false; }
  void ShowCursor() override { cursorVisible_ = true; }
  void SetBiosOutput(bool on) override { biosOutput_ = on; }
  bool BiosOutput() const override { return biosOutput_; }
  void Flush() override;

 private:
  // Writes the glyphs at the front of `text` up to a CR, a LF or the end of
  // the row (wrapping there) and returns how many it wrote.
  std::size_t WriteGlyphs(std::string_view text);
  void LineFeed();
  void ScrollUp();

  std::array<Cell, kVideoCells> cells_{};
  PageObserver* observer_ = nullptr;
  int column_ = 1;
  int row_ = 1;
  std::uint8_t attribute_ = 0x07;
  bool cursorVisible_ = true;
  bool biosOutput_ = false;
};

}  // namespace morvane::platform
