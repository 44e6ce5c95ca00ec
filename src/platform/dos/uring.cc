#include "platform/dos/uring.h"

#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/thread_end.h"

namespace morvane::platform {
namespace {

// A thread's ring, and whether one was asked for yet.
struct ThreadRing {
  bool tried = false;
  Uring* ring = nullptr;
};
thread_local ThreadRing threadRing;
ThreadEnd closeRing([] { delete std::exchange(threadRing.ring, nullptr); });

}  // namespace

ssize_t ReadNow(int fd, void* destination, std::size_t count) {
  ssize_t done;
  do {
    done = read(fd, destination, count);
  } while (done < 0 && errno == EINTR);
  return done < 0 ? -errno : done;
}

Uring* Uring::OfThisThread() {
  ThreadRing& mine = threadRing;
  if (!mine.tried) {
    mine.tried = true;
    std::unique_ptr<Uring> ring(new Uring());
    ring->ring_ = std::make_unique<io_uring>();
    // Every entry of a submission is taken, also after one the kernel
    // refuses at once (5.18 on); an older kernel stops at that one.
    if (io_uring_queue_init(kEntries, ring->ring_.get(), IORING_SETUP_SUBMIT_ALL) != 0 &&
        io_uring_queue_init(kEntries, ring->ring_.get(), 0) != 0) {
      ring->ring_.reset();
    } else if (ring->Probe()) {
      closeRing.Arm();
      mine.ring = ring.release();
    }
  }
  if (mine.ring != nullptr && mine.ring->broken_) delete std::exchange(mine.ring, nullptr);
  return mine.ring;
}

Uring::~Uring() {
  if (ring_ != nullptr) io_uring_queue_exit(ring_.get());
}

bool Uring::Probe() {
  io_uring_probe* probe = io_uring_get_probe_ring(ring_.get());
  if (probe == nullptr) return false;
  read_ = io_uring_opcode_supported(probe, IORING_OP_READ) != 0;
  statx_ = io_uring_opcode_supported(probe, IORING_OP_STATX) != 0;
  io_uring_free_probe(probe);
  if (statx_) {
    // A look always runs on the ring's worker threads: one look at the root
    // tells whether they can start (a tight limit of tasks keeps them out).
    struct statx root;
    std::int64_t answer = kUnanswered;
    io_uring_prep_statx(Add(&answer), AT_FDCWD, "/", 0, STATX_TYPE, &root);
    Run();
    statx_ = answer == 0;
  }
  return !broken_ && (read_ || statx_);
}

bool Uring::Can(int op) const {
  return !broken_ && ((op == IORING_OP_READ && read_) || (op == IORING_OP_STATX && statx_));
}

io_uring_sqe* Uring::Add(std::int64_t* answer) {
  *answer = kUnanswered;
  answers_[added_] = answer;
  io_uring_sqe* sqe = io_uring_get_sqe(ring_.get());
  io_uring_sqe_set_data64(sqe, added_++);
  return sqe;
}

void Uring::Run() {
  io_uring* ring = ring_.get();
  const unsigned asked = added_;
  added_ = 0;
  if (asked == 0) return;
  int submitted;
  do {
    submitted = io_uring_submit_and_wait(ring, asked);
  } while (submitted == -EINTR && io_uring_sq_ready(ring) > 0);
  const unsigned taken = asked - io_uring_sq_ready(ring);
  if (taken < asked) broken_ = true;  // the rest stay queued: nothing is submitted again
  for (unsigned got = 0; got < taken; ++got) {
    io_uring_cqe* cqe = nullptr;
    int error;
    do {
      error = io_uring_wait_cqe(ring, &cqe);
    } while (error == -EINTR);
    if (error != 0) {
      // The entries are still under way: the queue is watched without the
      // kernel's wait, between short sleeps, and the ring given up afterwards.
      broken_ = true;
      const timespec pause{0, 100'000};
      while (io_uring_peek_cqe(ring, &cqe) != 0) nanosleep(&pause, nullptr);
    }
    *answers_[io_uring_cqe_get_data64(cqe)] = cqe->res;
    io_uring_cqe_seen(ring, cqe);
  }
}

}  // namespace morvane::platform
