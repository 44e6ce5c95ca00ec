/*
 * Reads a directory through one buffer of raw kernel records. Next moves position_ through the
 * filled_ bytes and asks the kernel for more only when they are used up. Kind works from the type_
 * and name_ that Next left behind, so it needs a successful Next first.
 */
#include "platform/dos/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace morvane::platform {
namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

}  // namespace

static_assert(DirectoryReader::kCurrentDirectory == AT_FDCWD);

DirectoryReader::DirectoryReader(const std::string& folder, int at) {
  fd_ = openat(at, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
}

DirectoryReader::~DirectoryReader() {
  if (fd_ >= 0) close(fd_);
}

bool DirectoryReader::Next(std::string_view& name) {
  while (fd_ >= 0) {
    if (position_ >= filled_) {
      ssize_t got = getdents64(fd_, buffer_.get(), kBufferSize);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got < 0) error_ = errno;
        return false;
      }
      filled_ = static_cast<std::size_t>(got);
      position_ = 0;
    }
    // Only the fixed part is copied: a record is usually shorter than a whole dirent64, so a full
    // copy could run past the buffer's end.
    dirent64 header;
    const char* entry = buffer_.get() + position_;
    std::memcpy(&header, entry, offsetof(dirent64, d_name));
    position_ += header.d_reclen;
    name_ = entry + offsetof(dirent64, d_name);
    type_ = header.d_type;
    name = std::string_view(name_);
    if (name != "." && name != "..") return true;
  }
  return false;
}

EntryKind DirectoryReader::Kind() const {
  switch (type_) {
    case DT_REG:
      return EntryKind::kFile;
    case DT_DIR:
      return EntryKind::kDirectory;
    case DT_LNK:
    case DT_UNKNOWN:
      break;
    default:
      return EntryKind::kOther;
  }
  // Flags of 0 follow a symbolic link, so a link to a directory is kDirectory and one leading
  // nowhere is kGone.
  struct stat status;
  if (fstatat(fd_, name_, &status, 0) != 0) return EntryKind::kGone;
  if (S_ISREG(status.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(status.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kOther;
}

}  // namespace morvane::platform
