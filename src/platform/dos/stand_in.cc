#include "platform/dos/stand_in.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/directory_reader.h"

namespace morvane::platform {
namespace {

constexpr std::string_view kPrefix = ".morvane-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kDrawn = 8;
constexpr int kTries = 1000;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask

bool IsDrawnCharacter(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

// The whole file, as an OFD write lock: 0, or the errno (EAGAIN while another holds it).
int LockWhole(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &whole) == 0 ? 0 : errno;
}

bool HeldByAnother(int error) { return error == EAGAIN || error == EACCES; }

// Whether `name` in `directory` is still the file open as `fd`.
bool StillNamed(int directory, const std::string& name, int fd) {
  struct stat named;
  struct stat open;
  return fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         fstat(fd, &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

}  // namespace

bool IsStandInName(std::string_view name) {
  if (name.size() != kPrefix.size() + kDrawn + kSuffix.size()) return false;
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  for (const char c : name.substr(kPrefix.size(), kDrawn)) {
    if (!IsDrawnCharacter(c)) return false;
  }
  return true;
}

std::string DrawnCharacters(std::mt19937_64& random) {
  static constexpr char kCharacters[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kCharacters - 2);
  std::string drawn(kDrawn, '0');
  for (char& c : drawn) c = kCharacters[pick(random)];
  return drawn;
}

std::string StandInName(std::string_view eight) {
  return std::string(kPrefix).append(eight).append(kSuffix);
}

int MakeStandIn(int directory, const std::function<std::string()>& draw, std::string& name) {
  for (int tries = 0; tries < kTries; ++tries) {
    name = draw();
    const int fd =
        openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A sweep that opened the name before the lock was taken removes it: then it is another
    // program's no longer, and the next name is drawn.
    const int locked = LockWhole(fd);
    if (!HeldByAnother(locked) && StillNamed(directory, name, fd)) return fd;
    close(fd);
  }
  errno = EEXIST;
  return -1;
}

void ReleaseStandIn(int fd) {
  struct flock whole {};
  whole.l_type = F_UNLCK;
  whole.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &whole) != 0) return;  // the close lets go of it all the same
}

int RemoveAbandonedStandIns(int directory) {
  int removed = 0;
  DirectoryReader reader(".", directory);
  for (std::string_view entry; reader.Next(entry);) {
    if (!IsStandInName(entry)) continue;
    const std::string name(entry);
    const int fd =
        openat(directory, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status;
    // Unlocked: its writer is gone. Still under that name: not made whole meanwhile.
    if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && LockWhole(fd) == 0 &&
        StillNamed(directory, name, fd) && unlinkat(directory, name.c_str(), 0) == 0) {
      ++removed;
    }
    close(fd);
  }
  return removed;
}

}  // namespace morvane::platform
