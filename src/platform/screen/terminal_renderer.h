// Shows the screen on a terminal: the 80x25 page drawn at the top of the
// terminal with ANSI sequences, PC colours mapped to ANSI colours.
//
// A frame sends only the cells that differ from the previous frame, in one
// write. Frames come at a bounded rate: a change draws one when at least 40 ms
// have passed since the last (read from a clock that costs no system call),
// Flush and Finish draw one at once. The terminal cursor stays hidden while the
// program runs, whatever the program does with its own cursor.
//
// A frame is drawn with the signals whose handlers reach the renderer held
// back (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT), so that a handler
// never writes into the middle of a frame nor finds one half made.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/screen/byte_sink.h"
#include "platform/screen/cp437.h"
#include "platform/screen/text_screen.h"

namespace morvane::platform {

// What the terminal can show; a smaller terminal shows part of the page.
struct TerminalSize {
  int rows = Screen::kRows;
  int columns = Screen::kColumns;
};

class TerminalRenderer final : public PageObserver {
 public:
  static constexpr std::chrono::nanoseconds kFrameInterval = std::chrono::milliseconds(40);

  // `glyphs` must outlive the renderer. Without `colour` (NO_COLOR) no SGR sequence
  // is sent. A change draws a frame once `frameInterval` has passed since the last.
  // A terminal shorter than the page shows the rows down to the lowest one in use,
  // one narrower than the page the columns that fit.
  TerminalRenderer(const TextScreen& screen, ByteSink& sink, const GlyphTable& glyphs, bool colour,
                   std::chrono::nanoseconds frameInterval = kFrameInterval,
                   TerminalSize terminal = {});

  // Hides the terminal cursor, clears the terminal and draws the page.
  void Start();

  void RowWriting(int) override {}
  void PageScrolling() override {}
  void PageClearing() override {}
  void PageChanged() override;
  void Flush() override { DrawFrame({}); }
  // The last frame; the terminal cursor put below the program's output, attributes
  // reset, the cursor shown.
  void Finish() override;
  void FinishFromSignal() noexcept override;
  // The terminal left as Finish leaves it (cursor shown, autowrap on, below the page), the
  // renderer kept for ContinueFromSignal.
  void StopFromSignal() noexcept override;
  // What Start sends again: the cursor hidden, autowrap off, the terminal cleared and the
  // whole page drawn. Allocates nothing.
  void ContinueFromSignal() noexcept override;

 private:
  static constexpr std::size_t kSgrBytes = 16;
  static constexpr std::size_t kLeaveBytes = 64;

  void DrawFrame(std::string_view epilogue);
  // Into the frame: the cursor hidden, autowrap off, the terminal cleared.
  void BeginPage();
  void ClearTerminal();
  int LowestRowInUse() const noexcept;
  void AppendChangedCells();
  std::size_t LeaveSequence(char* out) const noexcept;
  int PromptRow() const noexcept;

  const TextScreen& screen_;
  ByteSink& sink_;
  const GlyphTable& glyphs_;
  const bool colour_;
  const std::chrono::nanoseconds frameInterval_;
  const int rows_;                                      // page rows the terminal shows at once
  const int columns_;                                   // page columns the terminal shows
  int firstRow_ = 0;                                    // page rows above the terminal's first row
  std::array<std::array<char, kSgrBytes>, 256> sgr_{};  // per attribute, NUL-terminated
  std::array<Cell, TextScreen::kPageCells> shown_{};    // what the terminal shows
  bool shownKnown_ = false;
  int terminalAttribute_ = -1;  // the attribute the terminal writes with; -1 unknown
  std::string frame_;
  std::timespec lastFrame_{};
  bool finished_ = false;
};

}  // namespace morvane::platform
