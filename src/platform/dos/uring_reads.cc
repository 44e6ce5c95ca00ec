#include "platform/dos/uring_reads.h"

#include <liburing.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos/uring_calls.h"

namespace morvane::platform {
namespace {

// A thread's ring, and whether one was asked for yet.
struct ThreadRing {
  bool tried = false;
  std::unique_ptr<UringReads> reads;
};
thread_local ThreadRing threadRing;

}  // namespace

ssize_t ReadNow(int fd, void* destination, std::size_t count) {
  ssize_t done;
  do {
    done = read(fd, destination, count);
  } while (done < 0 && errno == EINTR);
  return done < 0 ? -errno : done;
}

UringReads* UringReads::OfThisThread() {
  ThreadRing& mine = threadRing;
  if (!mine.tried) {
    mine.tried = true;
    auto ring = std::make_unique<io_uring>();
    if (io_uring_queue_init(kEntries, ring.get(), 0) == 0) {
      mine.reads.reset(new UringReads());
      mine.reads->ring_ = std::move(ring);
    }
  }
  if (mine.reads != nullptr && mine.reads->broken_) mine.reads.reset();
  return mine.reads.get();
}

UringReads::~UringReads() { io_uring_queue_exit(ring_.get()); }

void UringReads::Read(std::span<Request> requests) {
  for (std::size_t from = 0; from < requests.size(); from += kEntries) {
    ReadBatch(requests.subspan(from, std::min<std::size_t>(requests.size() - from, kEntries)));
  }
}

void UringReads::ReadBatch(std::span<Request> requests) {
  constexpr ssize_t kUnanswered = -1 - 0x7FFFFFFF;  // no errno
  io_uring* ring = ring_.get();
  unsigned asked = 0;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    Request& request = requests[i];
    request.result = kUnanswered;
    if (request.fd < 0 || broken_) continue;
    io_uring_sqe* sqe = io_uring_get_sqe(ring);
    // Offset -1: from the file position, which the read moves on.
    io_uring_prep_read(sqe, request.fd, request.destination, request.count, -1);
    io_uring_sqe_set_data64(sqe, i);
    ++asked;
  }
  if (asked > 0) {
    const unsigned taken = SubmitAndWait(ring, asked);
    if (taken < asked) broken_ = true;
    for (unsigned answered = 0; answered < taken; ++answered) {
      io_uring_cqe* cqe = NextCompletion(ring, broken_);
      requests[io_uring_cqe_get_data64(cqe)].result = cqe->res;
      io_uring_cqe_seen(ring, cqe);
    }
  }
  // A file opened without blocking whose file system cannot read without
  // waiting answers EAGAIN in the ring; read(2) of a regular file waits.
  for (Request& request : requests) {
    if (request.fd >= 0 && (request.result == kUnanswered || request.result == -EAGAIN)) {
      request.result = ReadNow(request.fd, request.destination, request.count);
    }
  }
}

}  // namespace morvane::platform
