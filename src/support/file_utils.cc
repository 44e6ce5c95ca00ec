/*
 * Carries out file operations through a DOS-style service interface and turns their outcomes into
 * codes or booleans. Opens and block transfers run through one retry helper, which leaves its
 * final answer in a variable that LastIoError reads, while seeks, closes and region locks return
 * their code directly. A BoundFile must be bound before it is opened or created, since both steps
 * use the stored service pointer and name. The whole-file reads and writes build a local
 * BoundFile, then open, position, transfer and close in that order, stopping at the first step
 * that fails.
 */
#include "support/file_utils.h"

#include <algorithm>
#include <vector>

namespace morvane::support {

namespace dos_error = platform::dos_error;
using platform::DosError;

namespace {

// One value for all files, not one per BoundFile: the next retrying call or BindFile on any file
// overwrites it, so it has to be read right after the failure. Seek, Close, CreateFile and the
// region locks leave it alone.
DosError lastIoError = dos_error::kNone;

// Runs `attempt` until it answers something other than access denied, at most RetryCount
// times, and records the last answer.
template <typename Attempt>
bool Retry(Attempt attempt) {
  // The first call sits before the loop, so the count starts at 1 and the total is at most 150:
  // after 149 denials the 150th call can still succeed. There is no pause between attempts.
  DosError code = attempt();
  for (int attempts = 1; code == dos_error::kAccessDenied && attempts < RetryCount; ++attempts) {
    code = attempt();
  }
  // Stored on success too, so an older error does not outlive a later good call.
  lastIoError = code;
  return code == dos_error::kNone;
}

// Opens an existing file or creates a missing one, for reading and writing.
DosError OpenOrCreate(BoundFile& file, platform::Dos& dos, std::string_view name) {
  BindFile(file, dos, name);
  // A lookup that could not tell whether the file is there must not empty it.
  bool exists = false;
  if (const DosError code = LookUpFile(dos, name, exists)) return code;
  if (exists) {
    // Record size 1 makes the seeks and counts that follow plain bytes, which WriteFileAt and
    // ExtendFile rely on. CreateFile below gets the same size from its default argument.
    return OpenExistingRetry(file, 1, platform::open_mode::kReadWriteDenyNone) ? dos_error::kNone
                                                                               : LastIoError();
  }
  return CreateFile(file);
}

// Entries that are no file for FileExists.
constexpr std::uint8_t kNotAFile =
    platform::attribute::kDirectory | platform::attribute::kSystem | platform::attribute::kVolume;

}  // namespace

DosError LastIoError() { return lastIoError; }

// Records are numbered from 0: with a recordSize of 3, record 1 starts at byte 3.
DosError BoundFile::Seek(std::int64_t record) {
  if (!IsOpen()) return dos_error::kInvalidHandle;
  return handle->Seek(record * recordSize);
}

// `records` is cleared first, so a closed file or a failed call leaves 0. The division drops a
// partial record: 10 bytes in records of 3 count as 3.
DosError BoundFile::Size(std::int64_t& records) {
  records = 0;
  if (!IsOpen()) return dos_error::kInvalidHandle;
  std::int64_t bytes = 0;
  const DosError code = handle->Size(bytes);
  if (code == dos_error::kNone) records = bytes / recordSize;
  return code;
}

DosError BoundFile::Close() {
  if (!IsOpen()) return dos_error::kInvalidHandle;
  const DosError code = handle->Close();
  // Once the handle is gone, a second Close answers kInvalidHandle.
  if (code == dos_error::kNone) handle.reset();
  return code;
}

// recordSize is not touched here; the create or open that follows sets it.
bool BindFile(BoundFile& file, platform::Dos& dos, std::string_view name) {
  file.handle.reset();
  file.dos = &dos;
  file.name = name;
  lastIoError = dos_error::kNone;
  return true;
}

DosError CreateFile(BoundFile& file, std::uint32_t recordSize) {
  file.recordSize = recordSize;
  return file.dos->Create(file.name, file.handle);
}

bool OpenExistingRetry(BoundFile& file, std::uint32_t recordSize, std::uint8_t mode) {
  file.recordSize = recordSize;
  return Retry([&] { return file.dos->Open(file.name, mode, file.handle); });
}

bool ReadBlockRetry(BoundFile& file, void* destination, std::uint16_t count, std::uint16_t& got) {
  std::size_t bytes = 0;
  const bool ok = Retry([&] {
    // Tested inside the attempt so that a closed file is also recorded for LastIoError. The code
    // is not access denied, so the loop ends after this one pass.
    if (!file.IsOpen()) return dos_error::kInvalidHandle;
    return file.handle->Read(destination, std::size_t{count} * file.recordSize, bytes);
  });
  // Rounds down: 7 bytes in records of 3 give 2. recordSize must not be 0.
  got = static_cast<std::uint16_t>(bytes / file.recordSize);
  return ok;
}

bool WriteBlockRetry(BoundFile& file, const void* source, std::uint16_t count) {
  return Retry([&] {
    if (!file.IsOpen()) return dos_error::kInvalidHandle;
    return file.handle->Write(source, std::size_t{count} * file.recordSize);
  });
}

bool ReadBlockAtRetry(BoundFile& file, std::int64_t record, void* destination, std::uint16_t count,
                      std::uint16_t& got) {
  std::size_t bytes = 0;
  const bool ok = Retry([&] {
    if (!file.IsOpen()) return dos_error::kInvalidHandle;
    // The offset travels with each call, so a repeated attempt does not depend on where the file
    // pointer stands.
    return file.handle->ReadAt(record * file.recordSize, destination,
                               std::size_t{count} * file.recordSize, bytes);
  });
  got = static_cast<std::uint16_t>(bytes / file.recordSize);
  return ok;
}

bool WriteBlockAtRetry(BoundFile& file, std::int64_t record, const void* source,
                       std::uint16_t count) {
  return Retry([&] {
    if (!file.IsOpen()) return dos_error::kInvalidHandle;
    return file.handle->WriteAt(record * file.recordSize, source,
                                std::size_t{count} * file.recordSize);
  });
}

std::uint16_t LockRegion(BoundFile& file, std::uint32_t offset, std::uint32_t length) {
  if (!file.IsOpen()) return dos_error::kInvalidHandle;
  const DosError code = file.handle->LockRegion(offset, length);
  return code == dos_error::kInvalidFunction ? dos_error::kNone : code;
}

std::uint16_t UnlockRegion(BoundFile& file, std::uint32_t offset, std::uint32_t length) {
  if (!file.IsOpen()) return dos_error::kInvalidHandle;
  const DosError code = file.handle->UnlockRegion(offset, length);
  // Matches LockRegion: where a lock was granted only because the system has no locking, its
  // release succeeds as well.
  return code == dos_error::kInvalidFunction ? dos_error::kNone : code;
}

std::uint16_t LockRegionRetry(BoundFile& file, std::uint32_t offset, std::uint32_t length) {
  // Starting from a violation lets the loop make its first attempt.
  std::uint16_t code = dos_error::kLockViolation;
  int pauses = 0;
  for (int attempts = 0; code == dos_error::kLockViolation && attempts < RetryCount; ++attempts) {
    code = LockRegion(file, offset, length);
    if (code == dos_error::kLockViolation) {
      // The pause also follows the last refused attempt, so giving up takes 150 pauses of 100 ms,
      // 15 seconds.
      file.dos->Sleep(RetryDelay);
      ++pauses;
    }
  }
  if (pauses > 0) {
    file.dos->LockWaited(file.name, pauses * RetryDelay, code == dos_error::kLockViolation);
  }
  return code;
}

void CommitFile(BoundFile& file) {
  // A commit is a hint to the disk; what it answers changes nothing the caller does.
  if (file.IsOpen()) static_cast<void>(file.handle->Commit());
}

// The directory entry itself, through the path lookup: no directory is read
// when the name is spelled as the file is.
bool FileExists(platform::Dos& dos, std::string_view name) {
  bool exists = false;
  // A failed lookup also gives false; LookUpFile keeps the two cases apart.
  return LookUpFile(dos, name, exists) == dos_error::kNone && exists;
}

DosError LookUpFile(platform::Dos& dos, std::string_view name, bool& exists) {
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  // Cleared before the lookup, so a true left by the caller cannot survive an error return.
  exists = false;
  switch (const DosError code = dos.Stat(name, attributes, size)) {
    case dos_error::kNone:
      exists = (attributes & kNotAFile) == 0;
      return dos_error::kNone;
    case dos_error::kFileNotFound:
    case dos_error::kPathNotFound:
    case dos_error::kAccessDenied:
    case dos_error::kInvalidDrive:
      return dos_error::kNone;
    default:
      return code;
  }
}

std::int32_t FileSizeByName(platform::Dos& dos, std::string_view name) {
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  // Every failed lookup gives -1, whatever its code.
  if (dos.Stat(name, attributes, size) != dos_error::kNone) return -1;
  // A DOS directory entry of a directory records no size.
  if ((attributes & platform::attribute::kDirectory) != 0) return 0;
  return static_cast<std::int32_t>(size);
}

std::uint16_t ReadFileAt(platform::Dos& dos, std::string_view name, void* destination,
                         std::uint16_t count, std::uint32_t offset) {
  // Checked before the open, so a missing name costs no open call and gets its own answer instead
  // of a system code.
  if (!FileExists(dos, name)) return kFileDoesNotExist;
  BoundFile file;
  BindFile(file, dos, name);
  if (!OpenExistingRetry(file, 1, platform::open_mode::kReadDenyNone)) return LastIoError();
  if (DosError code = file.Seek(offset)) return code;
  std::uint16_t got = 0;
  if (!ReadBlockRetry(file, destination, count, got)) return LastIoError();
  return file.Close();
}

std::uint16_t ReadFileBlock(platform::Dos& dos, std::string_view name, void* destination,
                            std::uint16_t count) {
  return ReadFileAt(dos, name, destination, count, 0);
}

std::uint16_t WriteFileAt(platform::Dos& dos, std::string_view name, const void* source,
                          std::uint16_t count, std::uint32_t offset) {
  BoundFile file;
  if (DosError code = OpenOrCreate(file, dos, name)) return code;
  if (DosError code = file.Seek(offset)) return code;
  // With a count of 0 nothing is written; the call then only makes sure that the file exists.
  if (count > 0 && !WriteBlockRetry(file, source, count)) return LastIoError();
  return file.Close();
}

std::uint16_t ExtendFile(platform::Dos& dos, std::string_view name, std::int32_t newSize) {
  constexpr std::uint16_t kBlockSize = 8000;
  const std::vector<std::uint8_t> zeros(kBlockSize, 0);
  BoundFile file;
  if (DosError code = OpenOrCreate(file, dos, name)) return code;
  std::int64_t size = 0;
  // Leaves the file pointer at the end, and the writes below continue from there without another
  // seek.
  if (DosError code = file.handle->SeekToEnd(size)) return code;
  // Growing 500 bytes to 17500 writes at 500 and 8500, stops at 16500 and leaves 1000. The strict
  // comparison leaves an exact final block of 8000 to the last write, and a target below 8000
  // skips the loop.
  while (size < std::int64_t{newSize} - kBlockSize) {
    if (!WriteBlockRetry(file, zeros.data(), kBlockSize)) return LastIoError();
    size += kBlockSize;
  }
  // Less than one block is left to write.
  const auto rest = static_cast<std::uint16_t>(std::max<std::int64_t>(newSize - size, 0));
  // `rest` is 0 when the file is already long enough, so it is neither written to nor cut.
  if (rest > 0 && !WriteBlockRetry(file, zeros.data(), rest)) return LastIoError();
  return file.Close();
}

std::string UniqueFileName(platform::Dos& dos, std::string_view directory) {
  std::string path;
  BoundFile file;
  // `file` is never bound here: CreateUnique fills in the handle, and that is all Close needs.
  if (dos.CreateUnique(WithBackslash(directory), path, file.handle) != dos_error::kNone) {
    return {};
  }
  const bool closed = file.Close() == dos_error::kNone;
  // Even when the close failed the file goes again: no stray empty file is left behind.
  const bool deleted = dos.Delete(path) == dos_error::kNone;
  return closed && deleted ? path : std::string();
}

}  // namespace morvane::support
