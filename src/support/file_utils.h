// File operations that tolerate other programs holding the same files: opens,
// block reads and block writes are tried again while the system answers access
// denied, region locks again after a pause while another program holds the
// region. Around them sit whole-file operations by name and the making of a
// unique file name. Nothing here ends the run: every failure is a code or false.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "support/strings.h"  // LowWord, HighWord

namespace morvane::support {

// Attempts made by every retrying operation.
inline constexpr std::uint16_t RetryCount = 150;
// Pause after each region-lock attempt that met another program's lock.
inline constexpr std::chrono::milliseconds RetryDelay{100};

// The answer of the whole-file reads for a file that does not exist.
inline constexpr std::uint16_t kFileDoesNotExist = 8888;

// The code of the last retrying open, block read or block write, or of BindFile (0 = success).
[[nodiscard]] platform::DosError LastIoError();

// A file with its name and the DOS services it is reached through. Block transfers, seeks and
// sizes count records of `recordSize` bytes.
struct BoundFile {
  platform::Dos* dos = nullptr;
  std::string name;
  std::uint32_t recordSize = 1;
  std::unique_ptr<platform::DosFile> handle;

  bool IsOpen() const { return handle != nullptr; }
  // Moves the file pointer to the start of record `record`.
  [[nodiscard]] platform::DosError Seek(std::int64_t record);
  // The number of whole records in the file.
  [[nodiscard]] platform::DosError Size(std::int64_t& records);
  // Closes the handle; a handle whose close failed stays in place, so closing can be tried again.
  [[nodiscard]] platform::DosError Close();
};

// Binds `name` on `dos` to `file`, dropping a handle still open; no disk access.
// LastIoError := 0; always true, so the result need not be looked at.
bool BindFile(BoundFile& file, platform::Dos& dos, std::string_view name);
// Creates the bound file, or empties an existing one, open for reading and writing. Not retried.
[[nodiscard]] platform::DosError CreateFile(BoundFile& file, std::uint32_t recordSize = 1);
// Opens the existing bound file with the DOS open mode `mode`, retried while access is denied.
[[nodiscard]] bool OpenExistingRetry(BoundFile& file, std::uint32_t recordSize, std::uint8_t mode);
// Reads up to `count` records at the file pointer; `got` receives the number of whole records
// read. A short read at the end of the file is no error.
[[nodiscard]] bool ReadBlockRetry(BoundFile& file, void* destination, std::uint16_t count,
                                  std::uint16_t& got);
// Writes `count` records at the file pointer; writing fewer bytes is error 101.
[[nodiscard]] bool WriteBlockRetry(BoundFile& file, const void* source, std::uint16_t count);

// ReadBlockRetry and WriteBlockRetry at record `record`, in one call where the host can; the
// file pointer is left undefined.
[[nodiscard]] bool ReadBlockAtRetry(BoundFile& file, std::int64_t record, void* destination,
                                    std::uint16_t count, std::uint16_t& got);
[[nodiscard]] bool WriteBlockAtRetry(BoundFile& file, std::int64_t record, const void* source,
                                     std::uint16_t count);

// One region lock of the file's handle, in bytes; 0 when locked, also when the system has no
// region locking (its answer 1); otherwise the system's code.
[[nodiscard]] std::uint16_t LockRegion(BoundFile& file, std::uint32_t offset, std::uint32_t length);
[[nodiscard]] std::uint16_t UnlockRegion(BoundFile& file, std::uint32_t offset,
                                         std::uint32_t length);
// LockRegion up to RetryCount times while it meets a lock (33), pausing RetryDelay after every
// such attempt; the last code. A wait that paused is told to the file's Dos (LockWaited).
[[nodiscard]] std::uint16_t LockRegionRetry(BoundFile& file, std::uint32_t offset,
                                            std::uint32_t length);
// Has the system write the handle's data and directory entry to disk; failures are not reported.
void CommitFile(BoundFile& file);

// True when a normal, read-only or hidden file of this name exists (not a directory or a
// system file). The name is looked up, not searched for: it holds no wildcards.
[[nodiscard]] bool FileExists(platform::Dos& dos, std::string_view name);
// FileExists that tells a name that is not there (missing, a directory on the way missing or
// not searchable, a drive without a folder: 0 with `exists` false) from a lookup that could not
// tell (a directory that failed to read): that answers its error.
[[nodiscard]] platform::DosError LookUpFile(platform::Dos& dos, std::string_view name,
                                            bool& exists);
// The size in the directory entry of any entry of this name (0 for a directory); -1 when
// there is none. The file is not opened.
[[nodiscard]] std::int32_t FileSizeByName(platform::Dos& dos, std::string_view name);

// Reads up to `count` bytes at `offset` of an existing file (a short read is no error).
[[nodiscard]] std::uint16_t ReadFileAt(platform::Dos& dos, std::string_view name, void* destination,
                                       std::uint16_t count, std::uint32_t offset);
[[nodiscard]] std::uint16_t ReadFileBlock(platform::Dos& dos, std::string_view name,
                                          void* destination, std::uint16_t count);
// Writes `count` bytes at `offset`, creating a missing file; offsets beyond the end extend it.
[[nodiscard]] std::uint16_t WriteFileAt(platform::Dos& dos, std::string_view name,
                                        const void* source, std::uint16_t count,
                                        std::uint32_t offset);
// Appends zero bytes, 8000 at a time, until the file, created when missing, is `newSize` long.
[[nodiscard]] std::uint16_t ExtendFile(platform::Dos& dos, std::string_view name,
                                       std::int32_t newSize);

// A path in `directory` that no file has at this moment, or empty when none could be made.
[[nodiscard]] std::string UniqueFileName(platform::Dos& dos, std::string_view directory);

}  // namespace morvane::support
