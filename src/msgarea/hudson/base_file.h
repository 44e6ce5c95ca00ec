// One file of a Hudson base as the area uses it: a record file with a position of its own.
// Seeking only notes the position; every transfer is one positional read or write at it
// (retried while access is denied), so positioning costs no system call.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos/dos.h"
#include "support/file_utils.h"

namespace morvane::msgarea::hudson {

class BaseFile {
 public:
  // Names the file on `dos`, of records of `recordSize` bytes; no disk access.
  void Bind(platform::Dos& dos, std::string_view name, std::uint32_t recordSize) {
    support::BindFile(file_, dos, name);
    recordSize_ = recordSize;
  }
  const std::string& Name() const { return file_.name; }
  bool IsOpen() const { return file_.IsOpen(); }

  // Creates or empties the file, open for reading and writing.
  [[nodiscard]] platform::DosError Create();
  // Opens the existing file read/write (or, unless `writable`, for reading), deny none,
  // retried while access is denied.
  [[nodiscard]] platform::DosError Open(bool writable = true);
  [[nodiscard]] platform::DosError Close();

  // The position, in records. Fails only on a file that is not open.
  [[nodiscard]] platform::DosError Seek(std::int64_t record);
  // Positions at the end (the number of whole records).
  [[nodiscard]] platform::DosError SeekToEnd();
  std::int64_t Position() const { return position_; }
  [[nodiscard]] platform::DosError Records(std::int64_t& records);

  // Up to `count` records at the position, which moves past what was read.
  [[nodiscard]] platform::DosError Read(void* destination, std::uint16_t count, std::uint16_t& got);
  [[nodiscard]] platform::DosError Write(const void* source, std::uint16_t count);
  // Cuts the file after `records` records.
  [[nodiscard]] platform::DosError CutAfter(std::int64_t records);

  [[nodiscard]] platform::DosError Lock(
      std::uint32_t offset);  // one byte, waiting while another holds it
  [[nodiscard]] platform::DosError Unlock(std::uint32_t offset);
  void Commit() { support::CommitFile(file_); }

 private:
  support::BoundFile file_;
  std::uint32_t recordSize_ = 1;
  std::int64_t position_ = 0;
};

}  // namespace morvane::msgarea::hudson
