/*
 * Renders the visible page into a fixed buffer and puts it into a file with plain system calls.
 * Whatever allocates happens in the constructor, which follows the links and builds the names, so
 * that Write can later run in a signal handler. Write then takes one of two ways, straight into a
 * device or FIFO or through a temporary file and a rename, and both end in WriteTo.
 */
#include "platform/screen/screen_dump.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/dos/folder_owner.h"
#include "platform/screen/byte_sink.h"

namespace morvane::platform {

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows them

// `path` with its chain of symbolic links followed; a name that is no link (or
// is missing) ends the chain.
std::string FollowLinks(std::string path) {
  for (int links = 0; links < kMaxLinks; ++links) {
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    // readlink cuts a long target without an error, so a full buffer counts as too long. A name
    // that is no link gives -1.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) break;
    std::string next(target, static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    // A relative target counts from the link's own folder: "a/link" naming "b" becomes "a/b".
    if (next.front() != '/' && slash != std::string::npos) next.insert(0, path, 0, slash + 1);
    path = std::move(next);
  }
  return path;
}

}  // namespace

// Relies on target_ being declared before the members made from it. The temporary name lies beside
// the target because rename cannot cross file systems.
ScreenDumpFile::ScreenDumpFile(std::string path, const GlyphTable& utf8)
    : path_(std::move(path)),
      target_(FollowLinks(path_)),
      temporaryPath_(target_ + ".tmp" + std::to_string(getpid())),
      folder_(FolderOf(target_)),
      glyphs_(utf8) {}

// Closes `fd` in every case; an error of close is reported only if the writing succeeded.
int ScreenDumpFile::WriteTo(int fd, std::size_t size) noexcept {
  int error = WriteFully(fd, text_.data(), size);
  if (close(fd) != 0 && error == 0) error = errno;
  return error;
}

int ScreenDumpFile::Write(const TextScreen& screen) noexcept {
  std::size_t size = 0;
  for (int row = 0; row < Screen::kRows; ++row) {
    // A row takes at most 80 * 7 bytes and its line end one more, so 25 rows fit the 14025 bytes
    // of text_.
    size += RowText(screen.Page() + row * Screen::kColumns, glyphs_, text_.data() + size);
    text_[size++] = '\n';
  }
  struct stat status;
  if (stat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    if (S_ISDIR(status.st_mode)) return EISDIR;
    const int fd = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return fd < 0 ? errno : WriteTo(fd, size);
  }
  const int fd = open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  // Done before the rename, so the file has its owner by the time it appears under its name.
  OwnAsFolder(fd, folder_.c_str());
  int error = WriteTo(fd, size);
  // Reached only with the whole page written and closed; after a failure the old file stays and
  // the temporary one is removed.
  if (error == 0 && rename(temporaryPath_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) unlink(temporaryPath_.c_str());
  return error;
}

}  // namespace morvane::platform
