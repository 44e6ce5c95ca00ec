// Shows the screen where there is no terminal (cron, a pipe, a file): plain
// text without escape sequences, one line for each row text as the screen
// shows it when the program moves on from that row.
//
// Only the row being written is pending. When the program writes another row,
// scrolls or clears the page, or ends, the pending row is printed once with its
// last contents (trailing blanks removed; an empty row prints nothing). A row
// rewritten for every scanned file thus costs neither a system call nor an
// allocation, and appears once.
#pragma once

#include <array>
#include <atomic>
#include <csignal>
#include <cstddef>

#include "platform/screen/byte_sink.h"
#include "platform/screen/cp437.h"
#include "platform/screen/page_text.h"
#include "platform/screen/text_screen.h"

namespace morvane::platform {

class TranscriptRenderer final : public PageObserver {
 public:
  // `glyphs` must outlive the renderer.
  TranscriptRenderer(const TextScreen& screen, ByteSink& sink, const GlyphTable& glyphs)
      : screen_(screen), sink_(sink), glyphs_(glyphs) {}

  void RowWriting(int row) override;
  void PageScrolling() override { PrintPendingRow(); }
  void PageClearing() override { PrintPendingRow(); }
  void PageChanged() override {}
  void Flush() override { WriteBuffer(); }
  void Finish() override;
  void FinishFromSignal() noexcept override;

 private:
  static constexpr std::size_t kBufferBytes = 64 * 1024;

  void PrintPendingRow() noexcept;
  void WriteBuffer() noexcept;

  const TextScreen& screen_;
  ByteSink& sink_;
  const GlyphTable& glyphs_;
  int pendingRow_ = 0;  // 0: none
  std::array<char, kBufferBytes> buffer_;
  std::size_t used_ = 0;
  volatile std::sig_atomic_t busy_ = 0;  // the buffer is being changed
};

}  // namespace morvane::platform
