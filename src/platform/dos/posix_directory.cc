#include "platform/dos/posix_directory.h"

#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos/directory_reader.h"
#include "platform/dos/errno_map.h"
#include "platform/dos/posix_file.h"
#include "platform/dos/posix_find.h"
#include "platform/dos/uring.h"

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
  if (fd < 0 && errno == ENXIO) return dos_error::kAccessDenied;  // a socket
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
  // A socket, or a FIFO that nobody reads opened for writing, refuses the open itself.
  if (fd < 0) return errno == ENXIO ? EACCES : errno;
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
  Uring* ring = reads.size() > 1 ? Uring::OfThisThread() : nullptr;
  if (ring == nullptr || !ring->Can(IORING_OP_READ)) return DosDirectory::OpenReadEach(reads);
  // The opens of a batch first, then its reads together.
  constexpr std::size_t kBatch = Uring::kEntries;
  int fds[kBatch];
  std::int64_t answers[kBatch];
  for (std::size_t from = 0; from < reads.size(); from += kBatch) {
    const std::span<FirstRead> batch = reads.subspan(from, std::min(reads.size() - from, kBatch));
    for (std::size_t i = 0; i < batch.size(); ++i) {
      FirstRead& read = batch[i];
      read.file.reset();
      read.got = 0;
      fds[i] = -1;
      int fd = -1;
      read.error = OpenToRead(fd_, read.name, fd);
      if (read.error != dos_error::kNone) continue;
      // The ring would wait on a FIFO for as long as it is held open, where
      // a read of it at once answers: only regular files go to the ring.
      struct stat status;
      if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        fds[i] = fd;
        io_uring_prep_read(ring->Add(&answers[i]), fd, read.destination,
                           static_cast<unsigned>(read.count), -1);  // -1: at the file position
      } else {
        read.error = TakeFirstRead(fd, ReadNow(fd, read.destination, read.count), read.count,
                                   read.got, read.file);
      }
    }
    ring->Run();
    for (std::size_t i = 0; i < batch.size(); ++i) {
      FirstRead& read = batch[i];
      if (fds[i] < 0) continue;
      // What the ring did not read (its worker could not, the file system
      // cannot read without waiting: EAGAIN) read(2) reads; its answer stands.
      const ssize_t result = answers[i] >= 0 ? static_cast<ssize_t>(answers[i])
                                             : ReadNow(fds[i], read.destination, read.count);
      read.error = TakeFirstRead(fds[i], result, read.count, read.got, read.file, true);
    }
  }
}

DosError PosixDirectory::Delete(std::string_view name) {
  if (!IsEntryName(name)) return dos_error::kFileNotFound;
  return DosErrorFromErrno(DeleteAt(fd_, std::string(name).c_str()), Transfer::kWrite);
}

namespace {

FileIdentity IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino, true}; }

FileIdentity IdentityOf(const struct statx& status) {
  return {makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino, true};
}

PosixDirectory::EntryLook LookAt(int directory, const char* name) {
  struct stat status;
  if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return {errno, 0, {}};
  return {0, status.st_mode, IdentityOf(status)};
}

// The file the caller read under the name: the held file's identity, asked of
// it where the ring did not, else the one given.
FileIdentity ReadIdentity(const Deletion& deletion, const FileIdentity& looked) {
  if (deletion.file == nullptr) return deletion.identity;
  if (looked.known) return looked;
  FileIdentity identity;
  const int fd = deletion.file->HostDescriptor();
  struct stat status;
  if (fd >= 0) {
    if (fstat(fd, &status) == 0) identity = IdentityOf(status);
  } else if (deletion.file->Identity(identity) != dos_error::kNone) {
    identity = {};
  }
  return identity;
}

// Unlinks `name` once its look lets it go and it still leads to the file
// `read`: 0, else the errno; ENOENT where it leads elsewhere now.
int UnlinkRead(int directory, const char* name, const PosixDirectory::EntryLook& look,
               const FileIdentity& read) {
  if (look.error != 0) return look.error;
  if (int error = DeletableMode(look.mode)) return error;
  if (read.known) {
    FileIdentity entry = look.identity;
    if (S_ISLNK(look.mode)) {  // the read opened what the link leads to
      struct stat status;
      entry = fstatat(directory, name, &status, 0) == 0 ? IdentityOf(status) : FileIdentity{};
    }
    if (entry != read) return ENOENT;
  }
  return unlinkat(directory, name, 0) != 0 ? errno : 0;
}

}  // namespace

DosError PosixDirectory::DeleteRead(const Deletion& deletion) {
  EntryLook look;
  FileIdentity looked;
  bool kept = false;
  {
    MutexLock lock(looksMutex_);
    if (nextLook_ == looks_.size() && aheadAt_ < ahead_.size() &&
        ahead_[aheadAt_].name == deletion.name) {
      LookAtGroup();
    }
    if (nextLook_ < looks_.size() && looks_[nextLook_].name == deletion.name) {
      look = looks_[nextLook_].entry;
      looked = looks_[nextLook_++].read;
      kept = true;
    }
  }
  if (!IsEntryName(deletion.name) || deletion.name.size() > kMaxName) {
    return dos_error::kFileNotFound;
  }
  char host[kMaxName + 1];
  std::memcpy(host, deletion.name.data(), deletion.name.size());
  host[deletion.name.size()] = '\0';
  if (!kept) look = LookAt(fd_, host);
  return DosErrorFromErrno(UnlinkRead(fd_, host, look, ReadIdentity(deletion, looked)),
                           Transfer::kWrite);
}

void PosixDirectory::LookAhead(std::span<const Deletion> deletions) {
  MutexLock lock(looksMutex_);
  looks_.clear();
  nextLook_ = 0;
  ahead_ = {};
  aheadAt_ = 0;
  Uring* ring = Uring::OfThisThread();
  if (ring == nullptr || !ring->Can(IORING_OP_STATX)) return;
  ahead_ = deletions;
}

void PosixDirectory::LookAtGroup() {
  looks_.clear();
  nextLook_ = 0;
  Uring* ring = Uring::OfThisThread();
  if (ring == nullptr || !ring->Can(IORING_OP_STATX)) {
    ahead_ = {};
    return;
  }
  // Two looks a deletion: the entry's and the held file's.
  const std::size_t count = std::min(ahead_.size() - aheadAt_, kLookedTogether);
  struct statx entries[kLookedTogether];
  struct statx files[kLookedTogether];
  std::int64_t entryAnswers[kLookedTogether];
  std::int64_t fileAnswers[kLookedTogether];
  paths_.resize(kLookedTogether);
  for (std::size_t i = 0; i < count; ++i) {
    const Deletion& deletion = ahead_[aheadAt_ + i];
    paths_[i].assign(deletion.name);
    entryAnswers[i] = Uring::kUnanswered;
    fileAnswers[i] = Uring::kUnanswered;
    // A name no entry can have is no deletion (DeleteRead answers 2), and a
    // look the kernel refuses at once would end the submission there.
    if (!IsEntryName(deletion.name) || deletion.name.size() > kMaxName) continue;
    io_uring_prep_statx(ring->Add(&entryAnswers[i]), fd_, paths_[i].c_str(), AT_SYMLINK_NOFOLLOW,
                        STATX_TYPE | STATX_MODE | STATX_INO, &entries[i]);
    const int fd = deletion.file != nullptr ? deletion.file->HostDescriptor() : -1;
    if (fd >= 0) {
      io_uring_prep_statx(ring->Add(&fileAnswers[i]), fd, "", AT_EMPTY_PATH, STATX_INO, &files[i]);
    }
  }
  ring->Run();
  for (std::size_t i = 0; i < count; ++i) {
    KeptLook kept{ahead_[aheadAt_ + i].name, {}, {}};
    // A look the ring answered with an error is made again the plain way:
    // that error may be the ring's own (its worker could not start).
    if (entryAnswers[i] == 0) {
      kept.entry = {0, entries[i].stx_mode, IdentityOf(entries[i])};
    } else {
      kept.entry = LookAt(fd_, paths_[i].c_str());
    }
    if (fileAnswers[i] == 0) kept.read = IdentityOf(files[i]);
    looks_.push_back(kept);
  }
  aheadAt_ += count;
}

}  // namespace morvane::platform
