// A byte file with one read/write window in front of it. Reads and writes
// inside the window touch only memory; a move outside it writes the window back
// when it was changed and loads the window at the new place. Appending is not
// gathered: a write at the end of the file reaches the disk before it returns.
// Disk transfers go through the retrying block reads and writes; opening is not
// retried. Every failure is a false result.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "support/file_utils.h"

namespace morvane::support {

class BufferedFile {
 public:
  // Allocates the window; running out of memory ends the run. Files are opened through `dos`.
  BufferedFile(platform::Dos& dos, std::uint16_t windowSize);
  // Closes the file when it is still open; the result of that close is dropped.
  virtual ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Opens `name` with the DOS open mode `mode`, or creates it empty when it does not exist.
  // An object that is open is closed first; when that close fails nothing else happens.
  [[nodiscard]] virtual bool Open(std::string_view name, std::uint8_t mode);
  // Takes over a file opened elsewhere (a new file, an entry of a directory handle) under
  // `name`; false for an empty handle. An object that is open is closed first, as by Open.
  [[nodiscard]] virtual bool Attach(std::string_view name,
                                    std::unique_ptr<platform::DosFile> handle);
  // Writes a changed window back, then closes. A failure leaves the file open.
  [[nodiscard]] virtual bool Close();
  // Writes a changed window back and names the open file, a new one without a name
  // (platform::Dos::CreateUnnamed), `name` in its directory (platform::DosFile::Publish); then
  // closes it. The DOS error that kept it from its name, 0 once named: the file is whole
  // under its name then, and a close that fails after that cannot change it, so the handle
  // goes either way.
  [[nodiscard]] platform::DosError Publish(std::string_view name);
  // Drops the open file without writing the window back; the close's result is not looked at.
  void Abandon();
  // Copies up to `count` bytes from the position on; fewer only at the end of the file.
  [[nodiscard]] virtual bool Read(void* destination, std::uint16_t count, std::uint16_t& got);
  // Stores `count` bytes at the position; the file grows when they reach beyond its end.
  [[nodiscard]] virtual bool Write(const void* source, std::uint16_t count);
  // Makes `offset` the position and brings the window to it.
  [[nodiscard]] virtual bool Seek(std::int32_t offset);
  // Writes every valid byte of the window to the disk at its place.
  [[nodiscard]] virtual bool Flush();
  // The size of the open file on disk; 0 when it is not open or the size cannot be had.
  virtual std::int32_t Size();

  // The DOS error of the last Open or Close; 0 when it succeeded.
  platform::DosError LastError() const { return lastError; }
  bool IsOpen() const { return isOpen; }
  std::int32_t Position() const { return position; }
  std::int32_t KnownSize() const { return knownSize; }

 protected:
  // File offset of the window's first byte while nothing is loaded: every position lies
  // outside the window then.
  static constexpr std::int32_t kNothingLoaded = -10;

  // The state of a file just opened (or of none, when `open` is false): nothing loaded.
  void Start(bool open);

  // Whether the window holds `offset` among its valid bytes.
  bool WindowHolds(std::int64_t offset) const {
    return offset >= bufferStart && offset < std::int64_t{bufferStart} + bufferCount;
  }

  BoundFile file;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::int32_t bufferStart = kNothingLoaded;
  std::int32_t bufferSize;
  std::uint16_t bufferCount = 0;
  // The size on disk at Open, raised by every Flush that writes beyond it.
  std::int32_t knownSize = 0;
  bool dirty = false;
  bool isOpen = false;
  platform::DosError lastError = platform::dos_error::kNone;
  std::int32_t position = 0;

 private:
  platform::Dos& dos_;
};

}  // namespace morvane::support
