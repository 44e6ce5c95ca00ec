// The PC text screen: colour text video memory with an 80x25 visible page and a
// console with a cursor and a current colour.
//
// The program writes cells and console text exactly as on a PC; how that
// reaches the host (a live terminal page, a transcript, the dump) is the
// business of screen_host.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace morvane::platform {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;  // background * 16 + foreground, bit 7 blink
};

class Screen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  // Colour text memory of a PC: 32 KiB, of which the visible page is the first 4000 bytes.
  static constexpr std::size_t kVideoCells = 16384;

  virtual ~Screen() = default;

  // Video memory, by cell index from the start of the buffer; cells at or past
  // kVideoCells are dropped, cells past the visible page are stored but never shown.
  virtual void PutCell(std::size_t index, Cell cell) = 0;
  // PutCell of one cell per character of `text`, from `index` on, all in `attribute`.
  virtual void PutText(std::size_t index, std::string_view text, std::uint8_t attribute) = 0;
  // A cell of the visible page, column and row from 1.
  virtual Cell CellAt(int column, int row) const = 0;

  // The console, as the PC's console library drives it.
  virtual void ClearScreen() = 0;                // blanks in the current colour, cursor to 1,1
  virtual void GotoXY(int column, int row) = 0;  // from 1
  virtual int CursorColumn() const = 0;
  virtual int CursorRow() const = 0;
  virtual void SetTextColor(int colour) = 0;       // above 15: low 4 bits and blink on
  virtual void SetTextBackground(int colour) = 0;  // 0 to 7
  virtual std::uint8_t TextAttribute() const = 0;
  // Writes at the cursor in the current colour: wraps at column 80, scrolls at row 25;
  // CR returns to column 1, LF moves down a row.
  virtual void Write(std::string_view text) = 0;
  virtual void WriteLine(std::string_view text) = 0;  // the text, then CR LF
  virtual void HideCursor() = 0;
  virtual void ShowCursor() = 0;
  // The BIOS output switch of the console library; there is no snow to avoid here,
  // so it is kept and changes nothing shown.
  virtual void SetBiosOutput(bool on) = 0;
  virtual bool BiosOutput() const = 0;

  // Brings the host's view up to date now (the renderer otherwise draws at a bounded rate).
  virtual void Flush() = 0;
};

}  // namespace morvane::platform
