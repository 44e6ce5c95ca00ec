#include "platform/screen/screen_dump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace morvane::platform {

ScreenDumpFile::ScreenDumpFile(std::string path, const GlyphTable& utf8)
    : path_(std::move(path)),
      temporaryPath_(path_ + ".tmp" + std::to_string(getpid())),
      glyphs_(utf8) {}

int ScreenDumpFile::Write(const TextScreen& screen) noexcept {
  std::size_t size = 0;
  for (int row = 0; row < Screen::kRows; ++row) {
    size += RowText(screen.Page() + row * Screen::kColumns, glyphs_, text_.data() + size);
    text_[size++] = '\n';
  }
  const int fd = open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = 0;
  for (const char* data = text_.data(); size > 0 && error == 0;) {
    const ssize_t written = write(fd, data, size);
    if (written >= 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (errno != EINTR) {
      error = errno;
    }
  }
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && rename(temporaryPath_.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) unlink(temporaryPath_.c_str());
  return error;
}

}  // namespace morvane::platform
