#include "platform/dos/posix_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos/directory_reader.h"
#include "platform/dos/errno_map.h"
#include "platform/dos/posix_file.h"
#include "platform/dos/posix_find.h"
#include "platform/dos/uring_reads.h"

namespace morvane::platform {
namespace {

constexpr DosError kInvalidAccessCode = 12;
constexpr std::size_t kMaxName = 255;

// The open of OpenRead: the entry named exactly `name` of `directory`, for
// reading, into `fd`. The search saw a file. A link is followed only through
// the open that asks the type of what it leads to; anything else put in the
// file's place since tells itself at the read (TakeFirstRead).
DosError OpenToRead(int directory, std::string_view name, int& fd) {
  if (!IsEntryName(name) || name.size() > kMaxName) return dos_error::kFileNotFound;
  char host[kMaxName + 1];
  std::memcpy(host, name.data(), name.size());
  host[name.size()] = '\0';
  fd = openat(directory, host, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) {
    if (int error = OpenRegularAt(directory, host, O_RDONLY, false, fd)) {
      return DosErrorFromErrno(error, Transfer::kRead);
    }
  } else if (fd < 0) {
    return DosErrorFromErrno(errno, Transfer::kRead);
  }
  return dos_error::kNone;
}

// The rest of OpenRead once the read of up to `count` bytes of `fd` gave
// `result`, the bytes read or -errno: a directory refuses the read, a FIFO has
// nothing to give without blocking, and only a file that is empty needs asking,
// unless it is `regular` as an fstat found it already.
DosError TakeFirstRead(int fd, ssize_t result, std::size_t count, std::size_t& got,
                       std::unique_ptr<DosFile>& file, bool regular = false) {
  const int error = result < 0 ? static_cast<int>(-result) : 0;
  struct stat status;
  const bool noFile = error == EISDIR || error == EAGAIN || error == EINVAL ||
                      (result == 0 && count > 0 && !regular &&
                       (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)));
  if (noFile) {
    close(fd);
    return dos_error::kAccessDenied;
  }
  got = error == 0 ? static_cast<std::size_t>(result) : 0;
  file = std::make_unique<PosixFile>(fd, false, static_cast<std::int64_t>(got));
  return DosErrorFromErrno(error, Transfer::kRead);
}

}  // namespace

bool IsReadOnly(const struct stat& status) { return IsReadOnly(status.st_mode); }

bool IsReadOnly(mode_t mode) { return (mode & S_IWUSR) == 0; }

bool IsEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::memchr(name.data(), '/', name.size()) == nullptr &&
         std::memchr(name.data(), '\0', name.size()) == nullptr;
}

DosError AccessFlags(std::uint8_t mode, int& flags) {
  switch (mode & 0x07) {
    case 0:
      flags = O_RDONLY;
      return dos_error::kNone;
    case 1:
      flags = O_WRONLY;
      return dos_error::kNone;
    case 2:
      flags = O_RDWR;
      return dos_error::kNone;
    default:
      return kInvalidAccessCode;
  }
}

int OpenRegularAt(int directory, const char* name, int flags, bool truncate, int& fd) {
  // The type is told by the open file itself: a name looked at before the open
  // could be another file by the time it is opened.
  fd = openat(directory, name, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat status;
  int error = fstat(fd, &status) != 0 ? errno : 0;
  if (error == 0 && (!S_ISREG(status.st_mode) || (flags != O_RDONLY && IsReadOnly(status)))) {
    error = EACCES;
  }
  if (error == 0 && truncate && ftruncate(fd, 0) != 0) error = errno;
  if (error != 0) {
    close(fd);
    fd = -1;
  }
  return error;
}

int DeletableAt(int directory, const char* name) {
  struct stat status;
  if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  return DeletableMode(status.st_mode);
}

int DeletableMode(mode_t mode) { return S_ISREG(mode) && IsReadOnly(mode) ? EACCES : 0; }

int DeleteAt(int directory, const char* name) {
  if (int error = DeletableAt(directory, name)) return error;
  return unlinkat(directory, name, 0) != 0 ? errno : 0;
}

int RenameNoReplaceAt(int directory, const std::string& from, const std::string& to) {
  if (renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot refuse a replacement itself; a hard link can.
  if (linkat(directory, from.c_str(), directory, to.c_str(), 0) != 0) return errno;
  if (unlinkat(directory, from.c_str(), 0) != 0) {
    const int error = errno;
    unlinkat(directory, to.c_str(), 0);
    return error;
  }
  return 0;
}

PosixDirectory::PosixDirectory(int fd) : fd_(fd) {}

PosixDirectory::~PosixDirectory() { close(fd_); }

DosError PosixDirectory::Find(std::string_view wildcard, std::uint8_t attributes,
                              std::unique_ptr<DosFind>& find) {
  // A search of its own reads the directory from its start.
  auto reader = std::make_unique<DirectoryReader>(".", fd_);
  if (int error = reader->error()) {
    find = std::make_unique<PosixFind>();
    return DosErrorFromErrno(error, Transfer::kRead);
  }
  find = std::make_unique<PosixFind>(std::move(reader), std::string(wildcard), attributes);
  return dos_error::kNone;
}

DosError PosixDirectory::Open(std::string_view name, std::uint8_t mode,
                              std::unique_ptr<DosFile>& file) {
  file.reset();
  int flags;
  if (DosError error = AccessFlags(mode, flags)) return error;
  if (!IsEntryName(name)) return dos_error::kFileNotFound;
  int fd = -1;
  if (int error = OpenRegularAt(fd_, std::string(name).c_str(), flags, false, fd)) {
    return DosErrorFromErrno(error, Transfer::kRead);
  }
  file = std::make_unique<PosixFile>(fd, flags != O_RDONLY);
  return dos_error::kNone;
}

DosError PosixDirectory::OpenRead(std::string_view name, void* destination, std::size_t count,
                                  std::size_t& got, std::unique_ptr<DosFile>& file) {
  file.reset();
  got = 0;
  int fd = -1;
  if (const DosError error = OpenToRead(fd_, name, fd)) return error;
  return TakeFirstRead(fd, ReadNow(fd, destination, count), count, got, file);
}

void PosixDirectory::OpenReadEach(std::span<FirstRead> reads) {
  UringReads* ring = reads.size() > 1 ? UringReads::OfThisThread() : nullptr;
  if (ring == nullptr) return DosDirectory::OpenReadEach(reads);
  // The opens of a batch first, then its reads together.
  constexpr std::size_t kBatch = UringReads::kEntries;
  UringReads::Request requests[kBatch];
  for (std::size_t from = 0; from < reads.size(); from += kBatch) {
    const std::span<FirstRead> batch = reads.subspan(from, std::min(reads.size() - from, kBatch));
    for (std::size_t i = 0; i < batch.size(); ++i) {
      FirstRead& read = batch[i];
      read.file.reset();
      read.got = 0;
      requests[i] = {-1, read.destination, static_cast<unsigned>(read.count), 0};
      int fd = -1;
      read.error = OpenToRead(fd_, read.name, fd);
      if (read.error != dos_error::kNone) continue;
      // The ring would wait on a FIFO for as long as it is held open, where
      // a read of it at once answers: only regular files go to the ring.
      struct stat status;
      if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        requests[i].fd = fd;
      } else {
        read.error = TakeFirstRead(fd, ReadNow(fd, read.destination, read.count), read.count,
                                   read.got, read.file);
      }
    }
    ring->Read({requests, batch.size()});
    for (std::size_t i = 0; i < batch.size(); ++i) {
      FirstRead& read = batch[i];
      if (requests[i].fd < 0) continue;
      read.error =
          TakeFirstRead(requests[i].fd, requests[i].result, read.count, read.got, read.file, true);
    }
  }
}

DosError PosixDirectory::Delete(std::string_view name) {
  if (!IsEntryName(name)) return dos_error::kFileNotFound;
  return DosErrorFromErrno(DeleteAt(fd_, std::string(name).c_str()), Transfer::kWrite);
}

std::size_t PosixDirectory::DeleteInOrder(std::span<const std::string_view> names,
                                          std::span<DosError> outcomes) {
  if (names.size() < 2) return DosDirectory::DeleteInOrder(names, outcomes);
  std::lock_guard lock(batchMutex_);
  if (!ringTried_) {
    ringTried_ = true;
    looks_ = UringLooks::Start();
  }
  if (looks_ == nullptr) return DosDirectory::DeleteInOrder(names, outcomes);
  // The looks of the whole batch at once, then the unlinks in order.
  paths_.resize(names.size());
  verdicts_.resize(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) paths_[i].assign(names[i]);
  looks_->Look(fd_, paths_, verdicts_);
  for (std::size_t i = 0; i < names.size(); ++i) {
    int error = IsEntryName(names[i]) ? verdicts_[i] : ENOENT;
    if (error == 0 && unlinkat(fd_, paths_[i].c_str(), 0) != 0) error = errno;
    outcomes[i] = DosErrorFromErrno(error, Transfer::kWrite);
    if (error != 0 && error != ENOENT) return i + 1;
  }
  return names.size();
}

}  // namespace morvane::platform
