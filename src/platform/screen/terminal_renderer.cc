#include "platform/screen/terminal_renderer.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstring>

namespace morvane::platform {
namespace {

// ANSI colour number of each of the PC's eight base colours (the PC counts blue
// as 1 and red as 4, ANSI the other way round; brown is ANSI's yellow).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char kHideCursor[] = "\x1b[?25l";
constexpr char kShowCursor[] = "\x1b[?25h";
constexpr char kNoAutowrap[] = "\x1b[?7l";
constexpr char kAutowrap[] = "\x1b[?7h";
constexpr char kResetAttributes[] = "\x1b[0m";
constexpr char kClearTerminal[] = "\x1b[H\x1b[2J";

bool IsBlank(Cell cell) { return cell.character == ' ' || cell.character == 0; }

bool SameCell(Cell a, Cell b) { return a.character == b.character && a.attribute == b.attribute; }

// Async-signal-safe appending into a plain buffer.
std::size_t PutText(char* out, const char* text) noexcept {
  const std::size_t size = std::strlen(text);
  std::memcpy(out, text, size);
  return size;
}

std::size_t PutNumber(char* out, int value) noexcept {
  char digits[12];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

// The sequence that puts the cursor at `row`, `column` (from 1).
std::size_t PutCursorPosition(char* out, int row, int column) noexcept {
  std::size_t size = PutText(out, "\x1b[");
  size += PutNumber(out + size, row);
  out[size++] = ';';
  size += PutNumber(out + size, column);
  out[size++] = 'H';
  return size;
}

std::chrono::nanoseconds Between(const std::timespec& from, const std::timespec& to) {
  return std::chrono::seconds(to.tv_sec - from.tv_sec) +
         std::chrono::nanoseconds(to.tv_nsec - from.tv_nsec);
}

// Holds back the signals whose handlers reach the renderer, for as long as it lives.
class SignalsHeld {
 public:
  SignalsHeld() noexcept {
    sigset_t held;
    sigemptyset(&held);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT}) {
      sigaddset(&held, number);
    }
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

std::timespec Now() {
  std::timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);  // read from the vDSO, no system call
  return now;
}

}  // namespace

TerminalRenderer::TerminalRenderer(const TextScreen& screen, ByteSink& sink,
                                   const GlyphTable& glyphs, bool colour,
                                   std::chrono::nanoseconds frameInterval, TerminalSize terminal)
    : screen_(screen),
      sink_(sink),
      glyphs_(glyphs),
      colour_(colour),
      frameInterval_(frameInterval),
      rows_(std::clamp(terminal.rows, 1, Screen::kRows)),
      columns_(std::clamp(terminal.columns, 1, Screen::kColumns)) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    const int foreground = attribute & 0x0F;
    const int base = foreground < 8 ? 30 : 90;
    char* out = sgr_[attribute].data();
    std::size_t size = PutText(out, (attribute & 0x80) != 0 ? "\x1b[0;5;" : "\x1b[0;");
    size += PutNumber(out + size, base + kAnsiColour[foreground & 7]);
    out[size++] = ';';
    size += PutNumber(out + size, 40 + kAnsiColour[(attribute >> 4) & 7]);
    out[size++] = 'm';
    out[size] = '\0';
  }
  // The largest frame: every cell placed, coloured and drawn, plus what goes around it.
  frame_.reserve(TextScreen::kPageCells * (kSgrBytes + 8 + Glyph::kMaxBytes) + 2 * kLeaveBytes);
}

void TerminalRenderer::Start() {
  const SignalsHeld held;
  BeginPage();
  DrawFrame({});
}

void TerminalRenderer::BeginPage() {
  frame_ += kHideCursor;
  frame_ += kNoAutowrap;
  ClearTerminal();
}

void TerminalRenderer::ClearTerminal() {
  if (colour_) frame_ += kResetAttributes;
  frame_ += kClearTerminal;
  terminalAttribute_ = -1;
  shownKnown_ = false;
  if (!colour_) {
    // A cleared terminal already shows blanks; without colours their attribute is not drawn.
    shown_.fill(Cell{' ', 0x07});
    shownKnown_ = true;
  }
}

int TerminalRenderer::LowestRowInUse() const noexcept {
  const Cell* page = screen_.Page();
  for (int row = Screen::kRows; row > screen_.CursorRow(); --row) {
    const Cell* cells = page + (row - 1) * Screen::kColumns;
    for (int column = 0; column < Screen::kColumns; ++column) {
      if (!IsBlank(cells[column])) return row;
    }
  }
  return screen_.CursorRow();
}

void TerminalRenderer::PageChanged() {
  if (finished_) return;
  if (Between(lastFrame_, Now()) >= frameInterval_) DrawFrame({});
}

void TerminalRenderer::Finish() {
  if (finished_) return;
  char leave[kLeaveBytes];
  const std::size_t size = LeaveSequence(leave);
  DrawFrame(std::string_view(leave, size));
  finished_ = true;
}

void TerminalRenderer::FinishFromSignal() noexcept {
  if (finished_) return;
  char leave[kLeaveBytes];
  sink_.Put(leave, LeaveSequence(leave));
}

void TerminalRenderer::StopFromSignal() noexcept { FinishFromSignal(); }

void TerminalRenderer::ContinueFromSignal() noexcept {
  if (finished_) return;
  // The frame is empty here: frames are drawn with this signal held back.
  BeginPage();
  DrawFrame({});
}

void TerminalRenderer::DrawFrame(std::string_view epilogue) {
  if (finished_) return;
  const SignalsHeld held;
  AppendChangedCells();
  frame_ += epilogue;
  if (!frame_.empty()) sink_.Put(frame_.data(), frame_.size());
  frame_.clear();
  lastFrame_ = Now();
}

void TerminalRenderer::AppendChangedCells() {
  if (rows_ < Screen::kRows) {
    // The part of the page shown follows the lowest row in use; moving it redraws all.
    const int firstRow = std::max(0, LowestRowInUse() - rows_);
    if (firstRow != firstRow_) {
      firstRow_ = firstRow;
      ClearTerminal();
    }
  }
  const Cell* page = screen_.Page();
  std::size_t next = TextScreen::kPageCells;  // where the terminal cursor stands; none known
  for (std::size_t index = 0; index < TextScreen::kPageCells; ++index) {
    const int row = static_cast<int>(index / Screen::kColumns) + 1 - firstRow_;
    const int column = static_cast<int>(index % Screen::kColumns) + 1;
    if (row < 1 || row > rows_ || column > columns_) continue;
    const Cell cell = page[index];
    const bool changed =
        colour_ ? !SameCell(cell, shown_[index]) : cell.character != shown_[index].character;
    if (shownKnown_ && !changed) continue;
    if (index != next) {
      char place[16];
      frame_.append(place, PutCursorPosition(place, row, column));
    }
    if (colour_ && cell.attribute != terminalAttribute_) {
      frame_ += sgr_[cell.attribute].data();
      terminalAttribute_ = cell.attribute;
    }
    const Glyph& glyph = glyphs_[cell.character];
    frame_.append(glyph.bytes, glyph.size);
    shown_[index] = cell;
    // Autowrap is off, so after the last column the cursor stays there.
    next = column == columns_ ? TextScreen::kPageCells : index + 1;
  }
  shownKnown_ = true;
}

int TerminalRenderer::PromptRow() const noexcept {
  // The console cursor's row, or the row after it when text stands there, and
  // never above the last text of the page: the prompt must not cover output.
  int row = screen_.CursorRow() + (screen_.CursorColumn() > 1 ? 1 : 0);
  const Cell* page = screen_.Page();
  for (int last = Screen::kRows; last >= row; --last) {
    const Cell* cells = page + (last - 1) * Screen::kColumns;
    bool blank = true;
    for (int column = 0; column < Screen::kColumns && blank; ++column) {
      blank = IsBlank(cells[column]);
    }
    if (!blank) return last + 1;
  }
  return row;
}

std::size_t TerminalRenderer::LeaveSequence(char* out) const noexcept {
  const int row = PromptRow() - firstRow_;
  std::size_t size = 0;
  if (row <= rows_) {
    size += PutCursorPosition(out, row, 1);
  } else {
    size += PutCursorPosition(out, rows_, 1);
    size += PutText(out + size, "\r\n");  // below the page, scrolling the terminal
  }
  if (colour_) size += PutText(out + size, kResetAttributes);
  size += PutText(out + size, kAutowrap);
  size += PutText(out + size, kShowCursor);
  return size;
}

}  // namespace morvane::platform
