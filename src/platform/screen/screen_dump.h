// The final page written to a file (MORVANE_SCREEN_DUMP): 25 lines, each the
// characters of a row in UTF-8 with trailing blanks removed, LF line ends.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/screen/cp437.h"
#include "platform/screen/page_text.h"
#include "platform/screen/text_screen.h"

namespace morvane::platform {

class ScreenDumpFile {
 public:
  // `utf8` (code page 437 in UTF-8) must outlive the object.
  ScreenDumpFile(std::string path, const GlyphTable& utf8);

  // Writes the visible page. A regular file (or a missing one) gets it under a
  // temporary name beside it, renamed into place, so the file's name never
  // shows half a page; a symbolic link is followed to the file it names. A
  // device or FIFO that is there is written straight into, without blocking (a
  // FIFO nobody reads gets nothing) and never replaced. Returns 0 or the errno
  // of the failure. Allocates nothing and is async-signal-safe. Run as root, the
  // file made gets the owner and group of its folder.
  [[nodiscard]] int Write(const TextScreen& screen) noexcept;

  const std::string& Path() const { return path_; }

 private:
  int WriteTo(int fd, std::size_t size) noexcept;

  std::string path_;
  std::string target_;  // path_ with its symbolic links followed
  std::string temporaryPath_;
  std::string folder_;  // where the page is made: its owner gets the file when run as root
  const GlyphTable& glyphs_;
  std::array<char, Screen::kRows*(kMaxRowTextBytes + 1)> text_;
};

}  // namespace morvane::platform
