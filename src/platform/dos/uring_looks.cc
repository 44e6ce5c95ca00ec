/*
 * Looks at many names of one directory through batched statx requests, and asks DeletableAt about
 * each name the ring did not answer. Look cuts the names into batches, and LookBatch queues,
 * submits, collects and then judges one batch. After a failed submission or wait usable_ stays
 * false, so later batches queue nothing and go wholly through DeletableAt.
 */
#include "platform/dos/uring_looks.h"

#include <fcntl.h>
#include <liburing.h>

#include <algorithm>

#include "platform/dos/posix_directory.h"
#include "platform/dos/uring_calls.h"

namespace morvane::platform {

std::unique_ptr<UringLooks> UringLooks::Start() {
  auto ring = std::make_unique<io_uring>();
  if (io_uring_queue_init(kEntries, ring.get(), 0) != 0) return nullptr;
  io_uring_probe* probe = io_uring_get_probe_ring(ring.get());
  // A ring may start on a kernel whose io_uring has no statx yet, so the operation is probed for.
  const bool able = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_STATX) != 0;
  if (probe != nullptr) io_uring_free_probe(probe);
  if (!able) {
    io_uring_queue_exit(ring.get());
    return nullptr;
  }
  std::unique_ptr<UringLooks> looks(new UringLooks());
  looks->ring_ = std::move(ring);
  return looks;
}

UringLooks::~UringLooks() { io_uring_queue_exit(ring_.get()); }

void UringLooks::Look(int directory, std::span<const std::string> names, std::span<int> verdicts) {
  // 150 names go in batches of 64, 64 and 22; a batch never exceeds the ring's entries or the
  // slots of looks_ and answers_.
  for (std::size_t from = 0; from < names.size(); from += kEntries) {
    const std::size_t count = std::min<std::size_t>(names.size() - from, kEntries);
    LookBatch(directory, names.subspan(from, count), verdicts.subspan(from, count));
  }
}

void UringLooks::LookBatch(int directory, std::span<const std::string> names,
                           std::span<int> verdicts) {
  io_uring* ring = ring_.get();
  unsigned asked = 0;
  for (std::size_t i = 0; i < names.size() && usable_; ++i) {
    // The slots are reused by each batch, so an old answer must not pass for a new one.
    answers_[i] = kUnanswered;
    io_uring_sqe* sqe = io_uring_get_sqe(ring);
    io_uring_prep_statx(sqe, directory, names[i].c_str(), AT_SYMLINK_NOFOLLOW,
                        STATX_TYPE | STATX_MODE, &looks_[i]);
    // Completions may come in any order; the index leads each back to its name.
    io_uring_sqe_set_data64(sqe, i);
    ++asked;
  }
  if (asked > 0) {
    const unsigned taken = SubmitAndWait(ring, asked);
    bool failed = taken < asked;
    for (unsigned got = 0; got < taken; ++got) {
      io_uring_cqe* cqe = NextCompletion(ring, failed);
      answers_[io_uring_cqe_get_data64(cqe)] = cqe->res < 0 ? -cqe->res : 0;
      io_uring_cqe_seen(ring, cqe);
    }
    if (failed) usable_ = false;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const int answer = i < asked ? answers_[i] : kUnanswered;
    if (answer == kUnanswered) {  // not looked at through the ring
      verdicts[i] = DeletableAt(directory, names[i].c_str());
    } else {
      verdicts[i] = answer != 0 ? answer : DeletableMode(looks_[i].stx_mode);
    }
  }
}

}  // namespace morvane::platform
