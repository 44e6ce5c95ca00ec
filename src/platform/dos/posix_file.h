// A DOS file handle over a host file descriptor.
#pragma once

#include "platform/dos/dos.h"

namespace morvane::platform {

class PosixFile : public DosFile {
 public:
  // Takes ownership of `fd`.
  //
  // Region locks on a handle that cannot write are read locks: the host refuses
  // write locks there. They keep writers' locks out as DOS locks do, but, unlike
  // DOS, do not exclude each other.
  PosixFile(int fd, bool writable, std::int64_t position = 0);
  ~PosixFile() override;
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;
  // A scan opens and drops a handle per file, thousands of them: each thread
  // keeps the last one it dropped for its next instead of going to malloc.
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size);

  [[nodiscard]] DosError Read(void* destination, std::size_t count, std::size_t& got) override;
  [[nodiscard]] DosError Write(const void* source, std::size_t count) override;
  [[nodiscard]] DosError Seek(std::int64_t offset) override;
  // pread and pwrite: the file pointer stays where it was.
  [[nodiscard]] DosError ReadAt(std::int64_t offset, void* destination, std::size_t count,
                                std::size_t& got) override;
  [[nodiscard]] DosError WriteAt(std::int64_t offset, const void* source,
                                 std::size_t count) override;
  [[nodiscard]] DosError SeekToEnd(std::int64_t& position) override;
  [[nodiscard]] DosError Size(std::int64_t& size) override;
  [[nodiscard]] DosError Truncate() override;
  [[nodiscard]] DosError LockRegion(std::uint32_t offset, std::uint32_t length) override;
  [[nodiscard]] DosError UnlockRegion(std::uint32_t offset, std::uint32_t length) override;
  [[nodiscard]] DosError Commit() override;
  [[nodiscard]] DosError Close() override;
  // fstat's device and inode.
  [[nodiscard]] DosError Identity(FileIdentity& identity) override;
  int HostDescriptor() const override { return fd_; }

 protected:
  int Descriptor() const { return fd_; }

 private:
  [[nodiscard]] DosError SetLock(short type, std::uint32_t offset, std::uint32_t length);

  int fd_;
  bool writable_;
  std::int64_t position_ = 0;  // the file pointer, kept to spare a call to ask for it
};

}  // namespace morvane::platform
