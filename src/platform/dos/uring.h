// The io_uring ring of a thread (liburing), for the host's batched calls: the
// first reads of many open files, the looks (statx) at many entries, each
// batch in one system call. Reads that reach the kernel together reach the
// disk together: on a cold cache those of neighbouring files are joined into
// one request.
//
// The operations a batch uses are probed when the ring starts: where the
// kernel lacks one (IORING_OP_READ before 5.6, STATX) or cannot run it (its
// worker threads cannot start), Can answers false and the callers make the
// plain calls. An entry the ring answers with an error is made again with the
// plain call, whose answer stands: the ring only ever saves calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

struct io_uring;
struct io_uring_sqe;

namespace morvane::platform {

class Uring {
 public:
  static constexpr unsigned kEntries = 64;  // entries per submission
  static constexpr std::int64_t kUnanswered = INT64_MIN;

  // The calling thread's ring, started at its first call; null where the
  // kernel gives none, or once the thread's ring has failed. A ring belongs
  // to its thread: nothing of it is shared.
  [[nodiscard]] static Uring* OfThisThread();
  ~Uring();
  Uring(const Uring&) = delete;
  Uring& operator=(const Uring&) = delete;

  // Whether the ring carries out the operation `op` (IORING_OP_READ, IORING_OP_STATX).
  bool Can(int op) const;
  // The next entry of the submission, at most kEntries of them, whose answer
  // (the result, or -errno) goes to `*answer`, kUnanswered until then.
  io_uring_sqe* Add(std::int64_t* answer);
  // Submits the entries added and waits until the kernel answered each. Where
  // a submission or a wait fails, the entries the kernel took are still waited
  // for (they write into their buffers), the others stay kUnanswered, and the
  // ring is given up: the thread's next OfThisThread starts none.
  void Run();

 private:
  Uring() = default;
  bool Probe();

  std::unique_ptr<io_uring> ring_;
  bool read_ = false;
  bool statx_ = false;
  bool broken_ = false;
  unsigned added_ = 0;
  std::int64_t* answers_[kEntries] = {};
};

// read(2) of up to `count` bytes, again when a signal cut it short: the bytes
// read, or -errno.
ssize_t ReadNow(int fd, void* destination, std::size_t count);

}  // namespace morvane::platform
