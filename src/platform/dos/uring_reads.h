// The first reads of many open files in one system call, through the kernel's
// io_uring (liburing). Reads that reach the kernel together reach the disk
// together: on a cold cache those of neighbouring files are joined into one
// request, where reads one at a time cost the disk a request each.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <span>

struct io_uring;

namespace morvane::platform {

// read(2) of up to `count` bytes, again when a signal cut it short: the bytes
// read, or -errno.
ssize_t ReadNow(int fd, void* destination, std::size_t count);

class UringReads {
 public:
  static constexpr unsigned kEntries = 32;  // reads per submission

  // The calling thread's ring, started at its first call; null where the
  // kernel gives none, or once the thread's ring has failed.
  [[nodiscard]] static UringReads* OfThisThread();
  ~UringReads();
  UringReads(const UringReads&) = delete;
  UringReads& operator=(const UringReads&) = delete;

  // One read(2) of each file the ring carries out, or else read(2) itself.
  struct Request {
    int fd;  // below 0: passed over
    void* destination;
    unsigned count;
    ssize_t result;  // the bytes read, or -errno
  };

  // Reads up to `count` bytes from the file position of each request's fd
  // into its `destination`, moving the position on, as read(2) does. For
  // regular files: the ring would wait on a FIFO as long as it is held open.
  void Read(std::span<Request> requests);

 private:
  UringReads() = default;
  void ReadBatch(std::span<Request> requests);

  std::unique_ptr<io_uring> ring_;
  bool broken_ = false;  // entries may be left in the ring: it is not submitted to again
};

}  // namespace morvane::platform
