#include "platform/dos/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <utility>

#include "platform/dos/errno_map.h"
#include "platform/thread_end.h"

namespace morvane::platform {
namespace {

// The memory of the handle this thread dropped last, for its next one, and
// whether the thread's end is to free it. A handle may be dropped while the
// thread ends (read space freed at its end holds one), so the spare is armed
// where it is filled.
thread_local void* spare = nullptr;
thread_local bool spareArmed = false;
ThreadEnd freeSpare([] {
  spareArmed = false;
  ::operator delete(std::exchange(spare, nullptr));
});

// The descriptor is ours and open, so EBADF from a read or write means the
// handle was not opened for it, which DOS answers with access denied.
DosError TransferError(int error, Transfer transfer) {
  return error == EBADF ? dos_error::kAccessDenied : DosErrorFromErrno(error, transfer);
}

// Writes all `count` bytes with `put` (a write or a pwrite of the `left` bytes
// from `bytes`, `done` bytes in); `written` tells how many went, also on a failure.
template <typename Put>
DosError WriteAll(const void* source, std::size_t count, std::size_t& written, Put put) {
  const auto* bytes = static_cast<const char*>(source);
  written = 0;
  while (written < count) {
    const ssize_t done = put(bytes + written, count - written, written);
    if (done < 0) {
      if (errno == EINTR) continue;
      return TransferError(errno, Transfer::kWrite);
    }
    if (done == 0) return dos_error::kDiskWriteError;
    written += static_cast<std::size_t>(done);
  }
  return dos_error::kNone;
}

// One read with `get` (a read or a pread), retried while a signal interrupts it. A file read
// stops short only at its end, so one read answers, as DOS does.
template <typename Get>
DosError ReadOnce(std::size_t& got, Get get) {
  ssize_t done;
  do {
    done = get();
  } while (done < 0 && errno == EINTR);
  if (done < 0) return TransferError(errno, Transfer::kRead);
  got = static_cast<std::size_t>(done);
  return dos_error::kNone;
}

}  // namespace

PosixFile::PosixFile(int fd, bool writable, std::int64_t position)
    : fd_(fd), writable_(writable), position_(position) {}

void* PosixFile::operator new(std::size_t size) {
  if (size == sizeof(PosixFile) && spare != nullptr) return std::exchange(spare, nullptr);
  return ::operator new(size);
}

void PosixFile::operator delete(void* memory, std::size_t size) {
  if (size == sizeof(PosixFile) && spare == nullptr) {
    spare = memory;
    if (!spareArmed) {
      spareArmed = true;
      freeSpare.Arm();
    }
  } else {
    ::operator delete(memory);
  }
}

PosixFile::~PosixFile() {
  if (fd_ >= 0) close(fd_);
}

DosError PosixFile::Read(void* destination, std::size_t count, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return dos_error::kInvalidHandle;
  const DosError error = ReadOnce(got, [&] { return read(fd_, destination, count); });
  position_ += static_cast<std::int64_t>(got);
  return error;
}

DosError PosixFile::Write(const void* source, std::size_t count) {
  if (fd_ < 0) return dos_error::kInvalidHandle;
  std::size_t written = 0;
  const DosError error = WriteAll(
      source, count, written,
      [this](const char* bytes, std::size_t left, std::size_t) { return write(fd_, bytes, left); });
  position_ += static_cast<std::int64_t>(written);
  return error;
}

DosError PosixFile::ReadAt(std::int64_t offset, void* destination, std::size_t count,
                           std::size_t& got) {
  got = 0;
  if (fd_ < 0) return dos_error::kInvalidHandle;
  return ReadOnce(got, [&] { return pread(fd_, destination, count, offset); });
}

DosError PosixFile::WriteAt(std::int64_t offset, const void* source, std::size_t count) {
  if (fd_ < 0) return dos_error::kInvalidHandle;
  std::size_t written = 0;
  return WriteAll(source, count, written,
                  [this, offset](const char* bytes, std::size_t left, std::size_t done) {
                    return pwrite(fd_, bytes, left, offset + static_cast<std::int64_t>(done));
                  });
}

DosError PosixFile::Seek(std::int64_t offset) {
  if (fd_ < 0) return dos_error::kInvalidHandle;
  if (lseek(fd_, offset, SEEK_SET) < 0) return DosErrorFromErrno(errno, Transfer::kRead);
  position_ = offset;
  return dos_error::kNone;
}

DosError PosixFile::SeekToEnd(std::int64_t& position) {
  if (fd_ < 0) return dos_error::kInvalidHandle;
  off_t end = lseek(fd_, 0, SEEK_END);
  if (end < 0) return DosErrorFromErrno(errno, Transfer::kRead);
  position = position_ = end;
  return dos_error::kNone;
}

DosError PosixFile::Size(std::int64_t& size) {
  if (fd_ < 0) return dos_error::kInvalidHandle;
  struct stat status;
  if (fstat(fd_, &status) != 0) return DosErrorFromErrno(errno, Transfer::kRead);
  size = status.st_size;
  return dos_error::kNone;
}

DosError PosixFile::Truncate() {
  if (fd_ < 0) return dos_error::kInvalidHandle;
  if (ftruncate(fd_, position_) != 0) return DosErrorFromErrno(errno, Transfer::kWrite);
  return dos_error::kNone;
}

DosError PosixFile::SetLock(short type, std::uint32_t offset, std::uint32_t length) {
  if (fd_ < 0) return dos_error::kInvalidHandle;
  if (length == 0)
    return dos_error::kNone;  // a region of no bytes; the host would read "to the end"
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = offset;
  region.l_len = length;
  // Open-file-description locks belong to this handle, as DOS locks do; classic
  // record locks would vanish when any other handle of the file is closed.
  while (fcntl(fd_, F_OFD_SETLK, &region) != 0) {
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return dos_error::kLockViolation;
    return DosErrorFromErrno(errno, Transfer::kRead);
  }
  return dos_error::kNone;
}

DosError PosixFile::LockRegion(std::uint32_t offset, std::uint32_t length) {
  return SetLock(writable_ ? F_WRLCK : F_RDLCK, offset, length);
}

DosError PosixFile::UnlockRegion(std::uint32_t offset, std::uint32_t length) {
  return SetLock(F_UNLCK, offset, length);
}

DosError PosixFile::Commit() {
  if (fd_ < 0) return dos_error::kInvalidHandle;
  if (fsync(fd_) != 0) return DosErrorFromErrno(errno, Transfer::kWrite);
  return dos_error::kNone;
}

DosError PosixFile::Close() {
  if (fd_ < 0) return dos_error::kInvalidHandle;
  int fd = fd_;
  fd_ = -1;
  // The descriptor is released even when close fails; EINTR says only that
  // the call was interrupted, and a retry could close another file.
  if (close(fd) != 0 && errno != EINTR) return DosErrorFromErrno(errno, Transfer::kWrite);
  return dos_error::kNone;
}

DosError PosixFile::Identity(FileIdentity& identity) {
  identity = {};
  struct stat status;
  if (fstat(fd_, &status) != 0) return DosErrorFromErrno(errno, Transfer::kRead);
  identity = {status.st_dev, status.st_ino, true};
  return dos_error::kNone;
}

}  // namespace morvane::platform
