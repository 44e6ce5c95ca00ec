// Directory handles on POSIX, and the host calls that give every open and
// delete of the DOS layer its rules, by path or relative to a directory.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/thread_annotations.h"

namespace morvane::platform {

// The host access flags of a DOS open mode: its low bits 0 read, 1 write, 2
// read and write; others answer 12. The sharing bits are not enforced: the
// host has no share modes.
[[nodiscard]] DosError AccessFlags(std::uint8_t mode, int& flags);

// Opens the regular file `name` relative to `directory` (AT_FDCWD for a path)
// with the access `flags` (O_RDONLY, O_WRONLY or O_RDWR), without blocking on a
// FIFO or taking a terminal. Anything but a regular file is refused with
// EACCES, as is write access to a read-only file (no owner write bit), also
// for root; with `truncate` the file is emptied once it passed. Answers 0 or
// the errno; `fd` is open only on 0.
[[nodiscard]] int OpenRegularAt(int directory, const char* name, int flags, bool truncate, int& fd);

// The look before an unlink of `name` relative to `directory`: 0 when it may
// go, EACCES for a read-only file, else the errno of the look.
[[nodiscard]] int DeletableAt(int directory, const char* name);

// The same verdict on an entry whose type and mode bits a look gave.
[[nodiscard]] int DeletableMode(mode_t mode);

// Unlinks `name` relative to `directory` once DeletableAt lets it.
[[nodiscard]] int DeleteAt(int directory, const char* name);

// Renames `from` to `to`, both relative to `directory` (AT_FDCWD for paths), without ever
// replacing `to`: an existing one answers EEXIST. 0 or the errno.
[[nodiscard]] int RenameNoReplaceAt(int directory, const std::string& from, const std::string& to);

// A name a directory entry can have: not empty, ".", "..", and without "/" or NUL.
bool IsEntryName(std::string_view name);

// The DOS read-only attribute: no owner write bit. Root's exemption from the
// host's permission check does not lift it.
bool IsReadOnly(const struct stat& status);
bool IsReadOnly(mode_t mode);

class PosixDirectory : public DosDirectory {
 public:
  // Takes ownership of `fd`, a directory opened with O_DIRECTORY.
  explicit PosixDirectory(int fd);
  ~PosixDirectory() override;
  PosixDirectory(const PosixDirectory&) = delete;
  PosixDirectory& operator=(const PosixDirectory&) = delete;

  [[nodiscard]] DosError Find(std::string_view wildcard, std::uint8_t attributes,
                              std::unique_ptr<DosFind>& find) override;
  // A name that no entry can have (empty, ".", "..", with "/" or NUL) answers 2.
  [[nodiscard]] DosError Open(std::string_view name, std::uint8_t mode,
                              std::unique_ptr<DosFile>& file) override;
  [[nodiscard]] DosError Delete(std::string_view name) override;
  // The look before the unlink tells what the name leads to now: the file
  // read (the held file's, asked of it, or the identity given), else it is
  // left alone. A symbolic link counts as the file it leads to.
  [[nodiscard]] DosError DeleteRead(const Deletion& deletion) override;
  // The looks of a batch, the entries' and the held files', kLookedTogether
  // deletions at a time through the thread's ring (batched statx), where it
  // can look: a look comes at most that many unlinks before its own.
  void LookAhead(std::span<const Deletion> deletions) override;
  [[nodiscard]] DosError OpenRead(std::string_view name, void* destination, std::size_t count,
                                  std::size_t& got, std::unique_ptr<DosFile>& file) override;
  // The opens one by one, then the reads of each batch together, in one call
  // where the thread has a ring that reads.
  void OpenReadEach(std::span<FirstRead> reads) override;

  // What a look at an entry saw: its errno, else its type, mode and identity.
  struct EntryLook {
    int error = 0;
    mode_t mode = 0;
    FileIdentity identity;
  };

 private:
  // A look of LookAhead, kept for the DeleteRead of `name`.
  struct KeptLook {
    std::string_view name;
    EntryLook entry;
    FileIdentity read;  // the held file's, where the ring looked at it
  };

  static constexpr std::size_t kLookedTogether = 16;

  // Looks at the next kLookedTogether of the batch LookAhead was given.
  void LookAtGroup() REQUIRES(looksMutex_);

  int fd_;
  Mutex looksMutex_;
  std::span<const Deletion> ahead_ GUARDED_BY(looksMutex_);  // the batch, while it lasts
  std::size_t aheadAt_ GUARDED_BY(looksMutex_) = 0;          // the next of it to look at
  std::vector<KeptLook> looks_ GUARDED_BY(looksMutex_);      // what LookAhead saw, taken in order
  std::size_t nextLook_ GUARDED_BY(looksMutex_) = 0;
  std::vector<std::string> paths_ GUARDED_BY(looksMutex_);
};

}  // namespace morvane::platform
