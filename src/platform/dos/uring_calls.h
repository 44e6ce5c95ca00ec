// The submission and the waits that the rings of the DOS layer (liburing)
// share: each again where a signal cut it short.
#pragma once

struct io_uring;
struct io_uring_cqe;

namespace morvane::platform {

// Submits the `asked` entries queued in `ring` and waits until all are done.
// Answers how many the kernel took; the others stay queued, and the ring must
// not be submitted to again.
unsigned SubmitAndWait(io_uring* ring, unsigned asked);

// The next completion of an entry the kernel took. Where the wait itself
// fails, the entries are still under way and will write into their buffers:
// the queue is then watched without the kernel's wait, between short sleeps,
// and `failed` is set, so that the ring is given up afterwards.
io_uring_cqe* NextCompletion(io_uring* ring, bool& failed);

}  // namespace morvane::platform
