// Directory handles on POSIX, and the host calls that give every open and
// delete of the DOS layer its rules, by path or relative to a directory.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/uring_looks.h"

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
  // The looks before the unlinks in one call where the kernel has a ring
  // (UringLooks), else name by name.
  [[nodiscard]] std::size_t DeleteInOrder(std::span<const std::string_view> names,
                                          std::span<DosError> outcomes) override;
  [[nodiscard]] DosError OpenRead(std::string_view name, void* destination, std::size_t count,
                                  std::size_t& got, std::unique_ptr<DosFile>& file) override;
  // The opens one by one, then the reads of each batch together, in one call
  // where the thread has a ring (UringReads).
  void OpenReadEach(std::span<FirstRead> reads) override;

 private:
  int fd_;
  std::mutex batchMutex_;  // one batch at a time
  bool ringTried_ = false;
  std::unique_ptr<UringLooks> looks_;  // started with the first batch; null without a ring
  std::vector<std::string> paths_;
  std::vector<int> verdicts_;
};

}  // namespace morvane::platform
