/*
 * Hands a batch of queued entries to the kernel and then fetches their completions one at a time;
 * the count from the first step tells a caller how many completions to fetch.
 */
#include "platform/dos/uring_calls.h"

#include <liburing.h>
#include <time.h>

#include <cerrno>

namespace morvane::platform {

unsigned SubmitAndWait(io_uring* ring, unsigned asked) {
  int submitted;
  do {
    submitted = io_uring_submit_and_wait(ring, asked);
  } while (submitted == -EINTR && io_uring_sq_ready(ring) > 0);
  // Counted from what is left in the queue, not from the call's result: with 5 asked and 2 still
  // queued, 3 were taken.
  return asked - io_uring_sq_ready(ring);
}

io_uring_cqe* NextCompletion(io_uring* ring, bool& failed) {
  io_uring_cqe* cqe = nullptr;
  int error;
  do {
    error = io_uring_wait_cqe(ring, &cqe);
  } while (error == -EINTR);
  if (error != 0) {
    // Completions come in as the thread enters the kernel, here to sleep.
    failed = true;
    const timespec pause{0, 100'000};
    while (io_uring_peek_cqe(ring, &cqe) != 0) nanosleep(&pause, nullptr);
  }
  return cqe;
}

}  // namespace morvane::platform
