#include "platform/dos/posix_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/directory_reader.h"
#include "platform/dos/errno_map.h"
#include "platform/dos/posix_file.h"
#include "platform/dos/posix_find.h"

namespace morvane::platform {
namespace {

constexpr DosError kInvalidAccessCode = 12;

// The DOS read-only attribute is the owner's write bit; root's exemption from
// the host's permission check does not lift it.
bool IsReadOnly(const struct stat& status) { return (status.st_mode & S_IWUSR) == 0; }

// A name a directory entry can have.
bool IsEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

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

int DeleteAt(int directory, const char* name) {
  struct stat status;
  if (fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (S_ISREG(status.st_mode) && IsReadOnly(status)) return EACCES;
  return unlinkat(directory, name, 0) != 0 ? errno : 0;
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

DosError PosixDirectory::Delete(std::string_view name) {
  if (!IsEntryName(name)) return dos_error::kFileNotFound;
  return DosErrorFromErrno(DeleteAt(fd_, std::string(name).c_str()), Transfer::kWrite);
}

}  // namespace morvane::platform
