// The DOS services on POSIX.
//
// How lookups stay cheap: every DOS name matches without regard to letter case,
// but reading a directory to find a name is done only when the spelling at hand
// fails. A path is first tried as spelled, or inside the host folder already
// found for its DOS directory, so an existing name costs only the calls that use
// it (open, unlink, stat). Only on ENOENT are the components matched one by one
// against directory listings, and the host folder found is remembered by its
// DOS text; the listings themselves are never kept, so memory stays flat for
// directories of any size. Searches read their directory once, in 64 KiB chunks,
// and stat an entry only when the file system does not tell its type.
//
// Every open tells the type and the owner's write bit from the file it opened
// (one fstat), so that only regular files open and read-only ones stay unwritten
// whoever runs the program; a directory, FIFO or device answers access denied.
// Names a search yielded are reached through a DosDirectory, relative to the
// directory's handle, so they are never taken apart as paths.
#include "platform/dos/posix_dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/dos/dos_path.h"
#include "platform/dos/dos_wildcard.h"
#include "platform/dos/errno_map.h"
#include "platform/dos/folder_owner.h"
#include "platform/dos/posix_directory.h"
#include "platform/dos/posix_file.h"
#include "platform/dos/posix_find.h"
#include "platform/dos/posix_new_file.h"
#include "platform/dos/stand_in.h"

namespace morvane::platform {
namespace {

constexpr int kUniqueNameTries = 1000;
constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask

int Errno(int result) { return result < 0 ? errno : 0; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string_view LastComponent(std::string_view host) {
  std::size_t slash = host.rfind('/');
  return slash == std::string_view::npos ? host : host.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

HostDos::HostDos(DriveMap drives)
    : drives_(std::move(drives)),
      random_(std::random_device{}() ^ static_cast<std::uint64_t>(getpid())) {}

std::string HostDos::UnmappedDrives() const {
  MutexLock lock(unmappedMutex_);
  return unmapped_;
}

DosError HostDos::Parse(std::string_view text, DosPath& path) {
  const DosError error = ParseDosPath(drives_, text, path);
  if (error == dos_error::kInvalidDrive) {
    MutexLock lock(unmappedMutex_);
    if (unmapped_.find(path.drive) == std::string::npos) unmapped_ += path.drive;
  }
  return error;
}

DosError HostDos::Open(std::string_view path, std::uint8_t mode, std::unique_ptr<DosFile>& file) {
  file.reset();
  int flags;
  if (DosError error = AccessFlags(mode, flags)) return error;
  DosPath dos;
  if (DosError error = Parse(path, dos)) return error;
  if (dos.name.empty()) {
    std::string folder;
    if (DosError error = paths_.Folder(dos, folder)) return error;
    return dos_error::kAccessDenied;
  }
  int fd = -1;
  DosError error = paths_.Existing(dos, Transfer::kRead, [&](const std::string& host) {
    return OpenRegularAt(AT_FDCWD, host.c_str(), flags, false, fd);
  });
  if (error) return error;
  file = std::make_unique<PosixFile>(fd, flags != O_RDONLY);
  return dos_error::kNone;
}

DosError HostDos::Create(std::string_view path, std::unique_ptr<DosFile>& file) {
  file.reset();
  DosPath dos;
  if (DosError error = Parse(path, dos)) return error;
  std::string folder;
  if (DosError error = paths_.Folder(dos, folder)) return error;
  if (dos.name.empty()) return dos_error::kAccessDenied;
  // An existing file in any letter case is emptied; otherwise the name is new,
  // and nothing else (a link that leads nowhere, a file just made) is replaced.
  int fd = -1;
  DosError error = paths_.Existing(dos, Transfer::kWrite, [&](const std::string& host) {
    return OpenRegularAt(AT_FDCWD, host.c_str(), O_RDWR, true, fd);
  });
  if (error == dos_error::kFileNotFound) {
    if (DosError again = paths_.Folder(dos, folder)) return again;
    const std::string host = HostJoin(folder, dos.name);
    fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
    error = fd < 0 ? DosErrorFromErrno(errno, Transfer::kWrite) : dos_error::kNone;
    if (fd >= 0) OwnAsFolder(fd, FolderOf(host).c_str());
  }
  if (error) return error;
  file = std::make_unique<PosixFile>(fd, true);
  return dos_error::kNone;
}

std::string HostDos::UniqueName() {
  MutexLock lock(newFilesMutex_);
  return DrawnCharacters(random_);
}

DosError HostDos::CreateUnique(std::string_view directory, std::string& path,
                               std::unique_ptr<DosFile>& file) {
  file.reset();
  std::string prefix(directory);
  if (!prefix.empty() && !IsSeparator(prefix.back())) prefix += '\\';
  DosPath dos;
  if (DosError error = Parse(prefix, dos)) return error;
  DosError error = dos_error::kAccessDenied;
  for (int tries = 0; tries < kUniqueNameTries; ++tries) {
    std::string name = UniqueName();
    int fd = -1;
    int createError = 0;
    error = paths_.Existing(dos, Transfer::kWrite, [&](const std::string& folder) {
      const std::string host = HostJoin(folder, name);
      fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
      if (fd >= 0) OwnAsFolder(fd, FolderOf(host).c_str());
      return createError = Errno(fd);
    });
    if (error == dos_error::kNone) {
      path = prefix + name;
      file = std::make_unique<PosixFile>(fd, true);
      return dos_error::kNone;
    }
    if (createError != EEXIST) break;
  }
  return error;
}

DosError HostDos::CreateUnnamed(std::string_view directory, std::unique_ptr<DosFile>& file) {
  file.reset();
  std::string folderText(directory);
  if (!folderText.empty() && !IsSeparator(folderText.back())) folderText += '\\';
  DosPath dos;
  if (DosError error = Parse(folderText, dos)) return error;
  return paths_.Existing(dos, Transfer::kWrite, [&](const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    return PosixNewFile::Create(
        fd, true, [this] { return StandInName(UniqueName()); }, file,
        [this](int folderFd) { SweepOnce(folderFd); });
  });
}

void HostDos::SweepOnce(int directory) {
  struct stat status;
  if (fstat(directory, &status) != 0) return;
  {
    MutexLock lock(newFilesMutex_);
    if (!swept_.insert({status.st_dev, status.st_ino}).second) return;
  }
  // Outside the lock: a stand-in made meanwhile by another thread is locked, and stays.
  static_cast<void>(RemoveAbandonedStandIns(directory));
}

DosError HostDos::Delete(std::string_view path) {
  DosPath dos;
  if (DosError error = Parse(path, dos)) return error;
  return paths_.Existing(dos, Transfer::kWrite,
                         [](const std::string& host) { return DeleteAt(AT_FDCWD, host.c_str()); });
}

DosError HostDos::Rename(std::string_view from, std::string_view to) {
  DosPath sourcePath;
  DosPath targetPath;
  if (DosError error = Parse(from, sourcePath)) return error;
  if (DosError error = Parse(to, targetPath)) return error;
  if (sourcePath.name.empty() || targetPath.name.empty()) return dos_error::kAccessDenied;

  std::string source;
  struct stat sourceStatus;
  DosError error = paths_.Existing(sourcePath, Transfer::kWrite, [&](const std::string& host) {
    source = host;
    return Errno(lstat(host.c_str(), &sourceStatus));
  });
  if (error) return error;
  std::string folder;
  if (DosError missing = paths_.Folder(targetPath, folder)) return missing;

  // Any entry that matches the new name blocks it, unless it is the file itself
  // under another letter case: then only the spelling changes.
  std::string target = HostJoin(folder, targetPath.name);
  struct stat status;
  if (lstat(target.c_str(), &status) == 0) {
    // A file system that ignores case itself finds the file under its new spelling.
    if (!SameFile(status, sourceStatus) ||
        !SameNameIgnoringCase(LastComponent(source), targetPath.name)) {
      return dos_error::kAccessDenied;
    }
    if (target == source) return dos_error::kNone;
    if (rename(source.c_str(), target.c_str()) != 0) {
      return DosErrorFromErrno(errno, Transfer::kWrite);
    }
    return dos_error::kNone;
  }
  if (errno != ENOENT) return DosErrorFromErrno(errno, Transfer::kWrite);
  std::optional<std::string> match;
  if (int listing = paths_.Match(folder, targetPath.name, match)) {
    return DosErrorFromErrno(listing, Transfer::kRead);
  }
  if (match &&
      (lstat(HostJoin(folder, *match).c_str(), &status) != 0 || !SameFile(status, sourceStatus))) {
    return dos_error::kAccessDenied;
  }
  return DosErrorFromErrno(RenameNoReplaceAt(AT_FDCWD, source, target), Transfer::kWrite);
}

DosError HostDos::FindFirst(std::string_view pattern, std::uint8_t attributes,
                            std::unique_ptr<DosFind>& find) {
  find = std::make_unique<PosixFind>();
  DosPath dos;
  if (DosError error = Parse(pattern, dos)) return error;
  std::string wildcard = std::move(dos.name);
  dos.name.clear();
  std::unique_ptr<DirectoryReader> reader;
  DosError error = paths_.Existing(dos, Transfer::kRead, [&](const std::string& folder) {
    reader = std::make_unique<DirectoryReader>(folder);
    return reader->error();
  });
  if (error) return error;
  find = std::make_unique<PosixFind>(std::move(reader), std::move(wildcard), attributes);
  return dos_error::kNone;
}

DosError HostDos::OpenDirectory(std::string_view path, std::unique_ptr<DosDirectory>& directory) {
  directory.reset();
  std::string text(path);
  if (!text.empty() && !IsSeparator(text.back()) && text.back() != ':') text += '\\';
  DosPath dos;
  if (DosError error = Parse(text, dos)) return error;
  int fd = -1;
  DosError error = paths_.Existing(dos, Transfer::kRead, [&](const std::string& folder) {
    return Errno(fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  });
  if (error) return error;
  directory = std::make_unique<PosixDirectory>(fd);
  return dos_error::kNone;
}

DosError HostDos::Stat(std::string_view path, std::uint8_t& attributes, std::int64_t& size) {
  DosPath dos;
  if (DosError error = Parse(path, dos)) return error;
  struct stat status;
  DosError error = paths_.Existing(dos, Transfer::kRead, [&](const std::string& host) {
    return Errno(stat(host.c_str(), &status));
  });
  if (error) return error;
  bool directory = S_ISDIR(status.st_mode);
  attributes = directory ? attribute::kDirectory : attribute::kArchive;
  // A FIFO or a device is no file of the DOS layer: no search yields it, no open takes it.
  if (!directory && !S_ISREG(status.st_mode)) attributes |= attribute::kSystem;
  if (!dos.name.empty() && dos.name.front() == '.') attributes |= attribute::kHidden;
  if (IsReadOnly(status)) attributes |= attribute::kReadOnly;
  size = directory ? 0 : status.st_size;
  return dos_error::kNone;
}

std::string HostDos::HostPath(std::string_view path) {
  DosPath dos;
  if (ParseDosPath(drives_, path, dos) != 0) return {};
  std::string host = paths_.Spelled(dos);
  if (host.front() == '/') return host;
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (cwd == nullptr) return host;
  return host == "." ? std::string(cwd.get()) : HostJoin(cwd.get(), host);
}

std::optional<std::string> HostDos::GetEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

DosDate HostDos::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return DosDate{local.tm_year + 1900,
                 local.tm_mon + 1,
                 local.tm_mday,
                 local.tm_hour,
                 local.tm_min,
                 local.tm_sec,
                 static_cast<int>(now.tv_nsec / 10'000'000)};
}

// The last DOS version with FAT32; the banner shows it.
DosVersion HostDos::Version() { return DosVersion{7, 10}; }

std::uint64_t HostDos::FreeMemory() {
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  if (pages < 0 || pageSize < 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

void HostDos::Sleep(std::chrono::milliseconds duration) {
  if (duration.count() <= 0) return;
  timespec remaining{static_cast<time_t>(duration.count() / 1000),
                     static_cast<long>(duration.count() % 1000) * 1'000'000};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

HostLimits HostDos::Limits() {
  HostLimits limits;
  cpu_set_t cores;
  limits.cores = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    // The descriptors open now, less the one that lists them; where the
    // list cannot be read, as many as a run has open at most before its scan.
    std::size_t open = 16;
    if (DIR* list = opendir("/proc/self/fd")) {
      open = 0;
      while (const dirent* entry = readdir(list)) open += entry->d_name[0] != '.' ? 1 : 0;
      closedir(list);
      open -= open > 0 ? 1 : 0;
    }
    limits.openFiles = files.rlim_cur > open ? files.rlim_cur - open : 0;
  }
  limits.blocksRead = [] {
    rusage usage{};
    return getrusage(RUSAGE_SELF, &usage) == 0 ? std::int64_t{usage.ru_inblock} : 0;
  };
  return limits;
}

}  // namespace morvane::platform
