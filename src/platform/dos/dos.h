// The DOS services the program was written against, as one narrow interface.
//
// Every file, directory, environment and clock access of the program goes
// through `Dos`. The POSIX implementation (posix_dos.cc) maps DOS paths onto
// the host: a drive letter L: is the folder its DriveMap names, a path
// without one is on the drive that holds the current directory, "\" and "/"
// both separate components, and every component is matched without regard to
// letter case. Only regular files open as files (anything else answers 5), and
// a file without its owner's write bit is read-only: it cannot be opened for
// writing, emptied or deleted (5). main builds the host's services and hands
// them down; a test hands down its own (a fake host, a fault layer).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvane::platform {

// A DOS error number; 0 is success.
using DosError = std::uint16_t;

namespace dos_error {
inline constexpr DosError kNone = 0;
inline constexpr DosError kInvalidFunction = 1;
inline constexpr DosError kFileNotFound = 2;
inline constexpr DosError kPathNotFound = 3;
inline constexpr DosError kTooManyOpenFiles = 4;
inline constexpr DosError kAccessDenied = 5;
inline constexpr DosError kInvalidHandle = 6;
inline constexpr DosError kNotEnoughMemory = 8;
inline constexpr DosError kInvalidDrive = 15;
inline constexpr DosError kNotSameDevice = 17;
inline constexpr DosError kNoMoreFiles = 18;
inline constexpr DosError kGeneralFailure = 31;
inline constexpr DosError kLockViolation = 33;
inline constexpr DosError kFileExists = 80;
inline constexpr DosError kDiskReadError = 100;
inline constexpr DosError kDiskWriteError = 101;
}  // namespace dos_error

// The DOS open-mode byte: access in bits 0-2, sharing in bits 4-6.
namespace open_mode {
inline constexpr std::uint8_t kReadCompat = 0x00;
inline constexpr std::uint8_t kReadWriteCompat = 0x02;
inline constexpr std::uint8_t kReadDenyNone = 0x40;
inline constexpr std::uint8_t kReadWriteDenyNone = 0x42;
}  // namespace open_mode

// DOS directory-entry attribute bits, also used as search masks.
namespace attribute {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolume = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
}  // namespace attribute

// Which file of the host a handle is open on, or a name leads to: its device
// and inode. Two names or handles with equal known identities are one file.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool known = false;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// An open file handle. Offsets are bytes from the start of the file.
// One thread at a time may use a handle; it may be handed to another thread.
class DosFile {
 public:
  virtual ~DosFile() = default;  // closes the handle when still open; errors are dropped

  // Reads up to `count` bytes at the file pointer; `got` < `count` only at the end of the file.
  [[nodiscard]] virtual DosError Read(void* destination, std::size_t count, std::size_t& got) = 0;
  // Writes `count` bytes at the file pointer; a write that stops short answers 101.
  [[nodiscard]] virtual DosError Write(const void* source, std::size_t count) = 0;
  // Moves the file pointer; beyond the end is allowed (a later write extends the file).
  [[nodiscard]] virtual DosError Seek(std::int64_t offset) = 0;
  // Read and Write at `offset`, one call where the host has positional transfers. Where the
  // file pointer stands afterwards is not defined: mix them with Read and Write only after a Seek.
  [[nodiscard]] virtual DosError ReadAt(std::int64_t offset, void* destination, std::size_t count,
                                        std::size_t& got) {
    got = 0;
    if (const DosError code = Seek(offset)) return code;
    return Read(destination, count, got);
  }
  [[nodiscard]] virtual DosError WriteAt(std::int64_t offset, const void* source,
                                         std::size_t count) {
    if (const DosError code = Seek(offset)) return code;
    return Write(source, count);
  }
  [[nodiscard]] virtual DosError SeekToEnd(std::int64_t& position) = 0;
  [[nodiscard]] virtual DosError Size(std::int64_t& size) = 0;
  // Cuts the file at the file pointer (DOS: a write of zero bytes).
  [[nodiscard]] virtual DosError Truncate() = 0;
  // Region locks that belong to this handle, as DOS locks do; a conflict answers 33.
  [[nodiscard]] virtual DosError LockRegion(std::uint32_t offset, std::uint32_t length) = 0;
  [[nodiscard]] virtual DosError UnlockRegion(std::uint32_t offset, std::uint32_t length) = 0;
  // Commits the handle's data and directory entry to disk.
  [[nodiscard]] virtual DosError Commit() = 0;
  [[nodiscard]] virtual DosError Close() = 0;
  // Names a file that Dos::CreateUnnamed made, while it is open: it appears in its directory
  // under `name` at once, with everything written to it so far. Never replaces anything: an
  // entry of that name in any letter case, of any kind (a directory, a link that leads
  // nowhere), answers 80 and leaves the file without a name. A file that is named already, or
  // was not made by CreateUnnamed, answers 1.
  [[nodiscard]] virtual DosError Publish(std::string_view name) {
    (void)name;
    return dos_error::kInvalidFunction;
  }
  // Which file of the host the handle is open on; `known` false where the
  // services have no such thing.
  [[nodiscard]] virtual DosError Identity(FileIdentity& identity) {
    identity = {};
    return dos_error::kNone;
  }
  // The host's own descriptor of the file, for the host's batched calls on the
  // files it handed out (a wrapper hands on its inner one); -1 for none.
  virtual int HostDescriptor() const { return -1; }
};

// One directory entry yielded by a search.
struct FoundFile {
  std::string name;  // as stored in the directory
  std::uint8_t attributes = 0;
};

// Find-first/find-next: the entries of one directory that match a wildcard.
class DosFind {
 public:
  virtual ~DosFind() = default;
  // Fills `entry` with the next match; false once the search has no further entry.
  [[nodiscard]] virtual bool Next(FoundFile& entry) = 0;
  // Once Next answered false: 0 when the search went through the whole
  // directory, else the error that ended reading it part way (100, 8, ...),
  // after which the entries yielded are only some of those that match.
  [[nodiscard]] virtual DosError Failure() const { return dos_error::kNone; }
};

// One file of DosDirectory::OpenReadEach: what OpenRead is given and answers.
struct FirstRead {
  std::string_view name;
  void* destination = nullptr;
  std::size_t count = 0;
  std::size_t got = 0;
  std::unique_ptr<DosFile> file;
  DosError error = dos_error::kNone;
};

// One entry of DosDirectory::DeleteRead: its name and the file the caller read
// under that name, held open in `file`, else known by `identity`; with
// neither, whatever the name leads to.
struct Deletion {
  std::string_view name;
  DosFile* file = nullptr;
  FileIdentity identity;
};

// A directory held open. Its entries are reached by the names its searches
// yield, byte for byte: a name is never read as a path, so separators, "..",
// letter case or any other byte in it cannot lead anywhere but to that entry.
//
// Threads: Find, Open, Delete, OpenRead and OpenReadEach may be called from
// several threads at once. LookAhead and the DeleteRead calls it serves come
// from one thread at a time (DeleteInOrder makes both).
class DosDirectory {
 public:
  virtual ~DosDirectory() = default;  // closes the directory

  // Starts a search of this directory for `wildcard` ("*.MSG"), with the
  // attribute rules of Dos::FindFirst.
  [[nodiscard]] virtual DosError Find(std::string_view wildcard, std::uint8_t attributes,
                                      std::unique_ptr<DosFind>& find) = 0;
  // Opens the entry named exactly `name` with a DOS open mode, as Dos::Open does.
  [[nodiscard]] virtual DosError Open(std::string_view name, std::uint8_t mode,
                                      std::unique_ptr<DosFile>& file) = 0;
  // Deletes the entry named exactly `name`, as Dos::Delete does.
  [[nodiscard]] virtual DosError Delete(std::string_view name) = 0;
  // Deletes the entry `deletion.name` as Delete does, but only while that name
  // still leads to the file the caller read under it: a name that leads to
  // another file now (one renamed over it) is left alone and answers 2, as an
  // entry already gone.
  [[nodiscard]] virtual DosError DeleteRead(const Deletion& deletion) = 0;
  // Says that DeleteRead of each of `deletions` comes next, in this order: a
  // host may look at them ahead, in fewer calls, and answer those DeleteRead
  // calls from what it saw, as if each had looked at its turn. Nothing is
  // deleted here. `deletions` must stay valid until LookAhead is called again;
  // LookAhead({}) ends the batch.
  virtual void LookAhead(std::span<const Deletion> deletions) { (void)deletions; }
  // Deletes `deletions` one after the other through DeleteRead, until one
  // fails: `outcomes[i]` receives the answer for `deletions[i]`, 2 for one
  // that is gone already, which is no failure. Answers how many were tried,
  // the one that failed included; nothing after it is touched. `outcomes`
  // holds as many as `deletions`. Every item reaches DeleteRead, so a wrapper
  // sees each; the host's looks of the batch come from LookAhead.
  [[nodiscard]] std::size_t DeleteInOrder(std::span<const Deletion> deletions,
                                          std::span<DosError> outcomes) {
    const bool ahead = deletions.size() > 1;
    if (ahead) LookAhead(deletions);
    std::size_t tried = 0;
    while (tried < deletions.size()) {
      const DosError outcome = DeleteRead(deletions[tried]);
      outcomes[tried++] = outcome;
      if (outcome != dos_error::kNone && outcome != dos_error::kFileNotFound) break;
    }
    if (ahead) LookAhead({});
    return tried;
  }

  // The open and first read of a file that a search of this directory yielded,
  // in one: opens the entry named exactly `name` for reading, as Open with
  // kReadDenyNone does, and reads up to `count` bytes of it into `destination`
  // (`got` < `count` only at its end). The type of the entry is told by that
  // read instead of being asked for: what is no regular file still answers 5,
  // as the open, and nothing waits on a FIFO. `file` stays open on it, its file
  // pointer after the bytes read, for reading on: also when the read failed,
  // while an open that failed leaves it empty.
  [[nodiscard]] virtual DosError OpenRead(std::string_view name, void* destination,
                                          std::size_t count, std::size_t& got,
                                          std::unique_ptr<DosFile>& file) = 0;

  // OpenRead of each of `reads`, its answer in `error`. A host may open them
  // all first and then read them together, in fewer calls; each outcome is
  // that of the loop below. A wrapper that changes OpenRead changes this for
  // each item too.
  virtual void OpenReadEach(std::span<FirstRead> reads) {
    for (FirstRead& read : reads) {
      read.error = OpenRead(read.name, read.destination, read.count, read.got, read.file);
    }
  }
};

struct DosDate {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;

  friend bool operator==(const DosDate&, const DosDate&) = default;
};

struct DosVersion {
  int major = 0;
  int minor = 0;
};

// What the host lets the program take on at once, read by the platform layer
// when asked and handed to the work that spreads over threads.
struct HostLimits {
  int cores = 1;  // the cores the program may run on
  // The files the program may still open at once, beside those open when asked.
  std::size_t openFiles = SIZE_MAX;
  // The blocks of 512 bytes the disks have read for the program so far: where
  // they rise while it waits, the disk keeps it waiting. Safe from any thread.
  std::function<std::int64_t()> blocksRead = [] { return std::int64_t{0}; };
};

// Threads: the file, directory and search calls (Open to OpenDirectory,
// HostPath, Limits) may come from several threads at once; the environment,
// the clock, Sleep, LockWaited and ReleaseTimeSlice come from the run's own thread only
// (a test double counts them without a lock).
class Dos {
 public:
  virtual ~Dos() = default;

  // Opens an existing regular file with a DOS open mode.
  [[nodiscard]] virtual DosError Open(std::string_view path, std::uint8_t mode,
                                      std::unique_ptr<DosFile>& file) = 0;
  // Creates a file, or empties an existing one, and opens it for reading and writing.
  // The new name is spelled as given unless a file matching it without regard to case exists.
  [[nodiscard]] virtual DosError Create(std::string_view path, std::unique_ptr<DosFile>& file) = 0;
  // Creates a new file with a name of the system's choosing (lower case, no extension) in
  // `directory`; `path` receives the directory followed by the chosen name.
  [[nodiscard]] virtual DosError CreateUnique(std::string_view directory, std::string& path,
                                              std::unique_ptr<DosFile>& file) = 0;
  // Creates a new file without a name in `directory`, open for reading and writing. Nothing of
  // it shows in the directory until DosFile::Publish names it, and one closed or dropped without
  // a name is gone, whatever way the program ends. Where the file system cannot hold a file
  // without a name it has a temporary one of the system's choosing until then, one that no
  // search for messages finds, removed when it is closed or dropped unnamed; what a program
  // killed meanwhile leaves behind is removed by a later one.
  [[nodiscard]] virtual DosError CreateUnnamed(std::string_view directory,
                                               std::unique_ptr<DosFile>& file) = 0;
  [[nodiscard]] virtual DosError Delete(std::string_view path) = 0;
  // Renames a file; never replaces an existing target (that answers 5).
  [[nodiscard]] virtual DosError Rename(std::string_view from, std::string_view to) = 0;
  // Starts a search: `pattern` is a directory and a wildcard ("C:\BAD\*.MSG").
  // Plain files are found (read-only and archive too); hidden, system and
  // directory entries only when `attributes` asks for them. A missing directory
  // gives an empty search.
  [[nodiscard]] virtual DosError FindFirst(std::string_view pattern, std::uint8_t attributes,
                                           std::unique_ptr<DosFind>& find) = 0;
  // The directory entry of one path: its attributes and size. An entry that is
  // neither a regular file nor a directory (a FIFO, a device) has the system bit.
  [[nodiscard]] virtual DosError Stat(std::string_view path, std::uint8_t& attributes,
                                      std::int64_t& size) = 0;
  // Opens the directory `path` names ("C:\GECHO\BAD\"; an empty path is the
  // current directory); a missing one answers 3.
  [[nodiscard]] virtual DosError OpenDirectory(std::string_view path,
                                               std::unique_ptr<DosDirectory>& directory) = 0;

  // The host path that `path` leads to, absolute, for the lines that tell a
  // user which file failed; empty where there is none (a drive without a folder,
  // services without a host).
  virtual std::string HostPath(std::string_view /*path*/) { return {}; }

  virtual std::optional<std::string> GetEnv(std::string_view name) = 0;
  virtual DosDate Now() = 0;
  virtual DosVersion Version() = 0;
  // Free memory in bytes, for the start-up check.
  virtual std::uint64_t FreeMemory() = 0;
  virtual void Sleep(std::chrono::milliseconds duration) = 0;
  // Told by a wait for a region lock that another program held on the file `path`, once the
  // wait is over: `waited` is the time it paused in all, `gaveUp` that the lock stayed held.
  // No host service: the host does nothing with it, the run tells the user of a long wait.
  virtual void LockWaited(std::string_view path, std::chrono::milliseconds waited, bool gaveUp) {
    (void)path;
    (void)waited;
    (void)gaveUp;
  }
  // Gives the rest of the time slice to a multitasker (DESQview, Windows). No
  // multitasker shares the processor that way on the host: nothing to give.
  virtual void ReleaseTimeSlice() {}
  // The host's limits now; no limit but one core for services of no host.
  virtual HostLimits Limits() { return {}; }
};

}  // namespace morvane::platform
