#include "platform/screen/transcript_renderer.h"

namespace morvane::platform {
namespace {

// Keeps the compiler from moving buffer updates across the busy flag that the signal path reads.
void Fence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

}  // namespace

void TranscriptRenderer::RowWriting(int row) {
  if (row == pendingRow_) return;
  PrintPendingRow();
  pendingRow_ = row;
}

void TranscriptRenderer::Finish() {
  PrintPendingRow();
  WriteBuffer();
}

void TranscriptRenderer::FinishFromSignal() noexcept {
  if (busy_) return;  // interrupted halfway through an update: leave the buffer alone
  PrintPendingRow();
  WriteBuffer();
}

void TranscriptRenderer::PrintPendingRow() noexcept {
  if (pendingRow_ == 0) return;
  busy_ = 1;
  Fence();
  if (used_ + kMaxRowTextBytes + 1 > buffer_.size()) WriteBuffer();
  const Cell* row = screen_.Page() + (pendingRow_ - 1) * Screen::kColumns;
  const std::size_t size = RowText(row, glyphs_, buffer_.data() + used_);
  if (size > 0) {
    used_ += size;
    buffer_[used_++] = '\n';
  }
  pendingRow_ = 0;
  Fence();
  busy_ = 0;
}

void TranscriptRenderer::WriteBuffer() noexcept {
  if (used_ == 0) return;
  const std::sig_atomic_t outer = busy_;
  busy_ = 1;
  Fence();
  sink_.Put(buffer_.data(), used_);
  used_ = 0;
  Fence();
  busy_ = outer;
}

}  // namespace morvane::platform
