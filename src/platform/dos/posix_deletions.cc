/*
 * Deletes files from one directory in the order queued, while the caller goes on, and stops at the
 * first real failure. StartHostDeletions picks an io_uring chain of unlinks or, failing that, a
 * worker thread. Both keep entries in a circular array between head_ and tail_, pass over names
 * already gone, and send held files to FileClosers, because the last close of an unlinked file is
 * what frees its space. Callers queue with Delete or Fail, may ask Failure on the way, and call
 * Finish to wait for the rest before they read the final counts.
 */
#include "platform/dos/posix_deletions.h"

#include <fcntl.h>
#include <linux/io_uring.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/dos/errno_map.h"
#include "platform/dos/posix_directory.h"

namespace morvane::platform {
namespace {

// The outcome of one unlink: 0 done, kFileNotFound gone already, else the failure.
DosError UnlinkOutcome(int error) {
  if (error == 0) return dos_error::kNone;
  return DosErrorFromErrno(error, Transfer::kWrite);
}

}  // namespace

bool PrepareDeletion(std::string_view name, int kind, std::unique_ptr<DosFile> file,
                     QueuedDeletion& entry) {
  // The name needs room for its closing NUL as well, so a length equal to the capacity is refused.
  // `entry` is then left untouched.
  if (!IsEntryName(name) || name.size() >= QueuedDeletion::kNameCapacity) return false;
  std::memcpy(entry.name, name.data(), name.size());
  entry.name[name.size()] = '\0';
  entry.kind = static_cast<std::uint8_t>(kind);
  entry.refusal = dos_error::kNone;
  // A queue holds up to kHeldFiles open; under a tight limit of open files the
  // file is closed now, and its unlink frees the space itself.
  static const bool hold = [] {
    rlimit limit{};
    return getrlimit(RLIMIT_NOFILE, &limit) == 0 &&
           (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= 2 * QueuedDeletion::kHeldFiles);
  }();
  // When not moved, the file closes as the parameter goes away, before the entry is queued.
  if (hold) entry.file = std::move(file);
  return true;
}

QueuedDeletion Refusal(std::string_view name, DosError error) {
  QueuedDeletion entry;
  // A name that does not fit leaves the entry nameless, but the error is still reported in its
  // turn.
  if (!PrepareDeletion(name, 0, nullptr, entry)) entry.name[0] = '\0';
  // Set last, because PrepareDeletion clears it.
  entry.refusal = error;
  return entry;
}

namespace {

// The queue's threads leave signals to the main thread, whose handlers restore
// the terminal.
template <typename Start>
void WithoutSignals(Start start) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  // A new thread inherits the mask of the one that starts it, so all signals are blocked before
  // `start` and the caller's own mask is put back after.
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  try {
    start();
  } catch (const std::system_error&) {
    // No thread to be had: the work is done by the caller.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

std::unique_ptr<DosDeletions> StartHostDeletions(int fd) {
#ifndef MORVANE_DELETE_THREAD
  // Start answers null when the ring or its unlink operation is not to be had, and the thread
  // takes over.
  if (auto ring = UringDeletions::Start(fd)) return ring;
#endif
  return std::make_unique<ThreadDeletions>(fd);
}

// ---- the closers ----

FileClosers::FileClosers() { waiting_.reserve(kBacklog); }

FileClosers::~FileClosers() {
  // Drains the files first, so that the threads find nothing left when told to stop.
  Finish();
  {
    std::lock_guard lock(mutex_);
    // Set under the lock, so a closer between its test and its wait cannot miss the wake-up.
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void FileClosers::Close(std::unique_ptr<DosFile> file) {
  if (file == nullptr) return;
  if (!started_) {  // the threads start with the first file
    // Set before the attempt: if no thread can be started, later files do not try again.
    started_ = true;
    WithoutSignals([this] {
      for (int i = 0; i < kThreads; ++i) threads_.emplace_back([this] { Work(); });
    });
  }
  // With no closer at all the caller closes the file itself.
  if (threads_.empty()) return file.reset();
  std::unique_lock lock(mutex_);
  // Files being closed count towards the limit too, since they are still open. callerWaiting_ lets
  // the closers start on less than a batch, without which this wait might not end.
  while (waiting_.size() + busy_ >= kBacklog) {
    callerWaiting_ = true;
    work_.notify_all();
    done_.wait(lock);
    callerWaiting_ = false;
  }
  waiting_.push_back(std::move(file));
  // Wakes the closers once, as the batch fills while they all sleep. One that is awake needs no
  // call, because it works until nothing waits.
  if (idle_ == kThreads && waiting_.size() == kBatch) work_.notify_all();
}

void FileClosers::Finish() {
  if (threads_.empty()) return;
  std::unique_lock lock(mutex_);
  if (waiting_.empty() && busy_ == 0) return;
  // Lets the closers take a remainder smaller than a batch.
  flush_ = true;
  // Waits for busy_ as well: a file taken from the list is not yet closed.
  while (!waiting_.empty() || busy_ > 0) {
    callerWaiting_ = true;
    if (idle_ > 0 && !waiting_.empty()) work_.notify_all();
    done_.wait(lock);
    callerWaiting_ = false;
  }
  flush_ = false;
}

void FileClosers::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // Woken for a batch, a closer works until nothing waits.
    while (!stop_ &&
           (waiting_.empty() || (!flush_ && !callerWaiting_ && waiting_.size() < kBatch))) {
      ++idle_;
      work_.wait(lock);
      --idle_;
    }
    // The wait above ends with an empty list only after stop_, so files still waiting at a stop
    // are closed first.
    if (waiting_.empty()) return;  // stopped
    while (!waiting_.empty()) {
      // Taking from the back is cheap, and the order of closing does not matter.
      std::unique_ptr<DosFile> file = std::move(waiting_.back());
      waiting_.pop_back();
      ++busy_;
      // The close may be slow; without the lock the other closers and the caller can go on
      // meanwhile.
      lock.unlock();
      file.reset();
      lock.lock();
      --busy_;
    }
    // A caller after room is told as soon as the list is empty; Finish is told once the last
    // closer is done.
    if (callerWaiting_ && (!flush_ || busy_ == 0)) done_.notify_one();
  }
}

// ---- the thread ----

ThreadDeletions::ThreadDeletions(int fd)
    : fd_(fd), slots_(std::make_unique<QueuedDeletion[]>(kSlots)) {
  // If the thread cannot be started, worker_ stays unjoinable, which Queue and Finish take as the
  // sign to work without it.
  WithoutSignals([this] { worker_ = std::thread([this] { Work(); }); });
}

ThreadDeletions::~ThreadDeletions() {
  {
    std::lock_guard lock(mutex_);
    // Stops the worker after its current entry. What is still queued is not deleted; call Finish
    // first when it must be.
    stop_ = true;
  }
  work_.notify_one();
  if (worker_.joinable()) worker_.join();
}

void ThreadDeletions::Delete(std::string_view name, std::unique_ptr<DosFile> file, int kind) {
  QueuedDeletion entry;
  if (!PrepareDeletion(name, kind, std::move(file), entry)) return;
  Queue(entry);
}

void ThreadDeletions::Fail(std::string_view name, DosError error) {
  // The error takes its place in the queue, so deletions queued earlier are still carried out and
  // those queued later are not.
  QueuedDeletion entry = Refusal(name, error);
  Queue(entry);
}

void ThreadDeletions::Queue(QueuedDeletion& entry) {
  // Without a worker the entry is done on the spot, so nothing is ever left pending for Finish.
  if (!worker_.joinable()) {
    if (error_ != 0) return;
    const DosError outcome = CarryOut(entry);
    if (outcome == 0 || outcome == dos_error::kFileNotFound) closers_.Close(std::move(entry.file));
    Record(entry, outcome);
    return;
  }
  std::unique_lock lock(mutex_);
  // head_ and tail_ keep counting up and are reduced by kSlots on access, so their difference is
  // the number of entries held.
  while (tail_ - head_ == kSlots && error_ == 0) {
    callerWaiting_ = true;
    if (workerWaiting_) work_.notify_one();
    done_.wait(lock);
    callerWaiting_ = false;
  }
  if (error_ != 0) return;  // nothing after a failure is carried out
  slots_[tail_++ % kSlots] = std::move(entry);
  // Below a batch the worker sleeps on, which saves a wake-up for each name.
  if (workerWaiting_ && tail_ - head_ >= kBatch) work_.notify_one();
}

void ThreadDeletions::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!stop_ && (head_ == tail_ || (!flush_ && !callerWaiting_ && tail_ - head_ < kBatch))) {
      // Nothing is left and someone waits for that: this is how Finish learns that the queue has
      // run dry.
      if (head_ == tail_ && (flush_ || callerWaiting_)) done_.notify_one();
      workerWaiting_ = true;
      work_.wait(lock);
      workerWaiting_ = false;
    }
    if (stop_) return;
    while (head_ != tail_ && !stop_ && error_ == 0) {
      // The caller writes only slots outside [head_, tail_): this one stays as it is.
      QueuedDeletion& entry = slots_[head_ % kSlots];
      // The unlink runs unlocked so that the caller can queue more. head_ moves after it, which
      // keeps the slot reserved until then.
      lock.unlock();
      const DosError outcome = CarryOut(entry);
      if (outcome == 0 || outcome == dos_error::kFileNotFound) {
        closers_.Close(std::move(entry.file));
      }
      lock.lock();
      Record(entry, outcome);
      ++head_;
      // One freed slot is enough for a caller waiting in Queue; Finish wants them all and is told
      // when the queue is empty.
      if (callerWaiting_ && !flush_) done_.notify_one();
    }
    if (error_ != 0) {
      // After a failure the rest is dropped: held files are closed, but their names stay on the
      // disk.
      for (; head_ != tail_; ++head_) slots_[head_ % kSlots].file.reset();
      done_.notify_one();
    }
  }
}

DosError ThreadDeletions::CarryOut(const QueuedDeletion& entry) {
  if (entry.refusal != 0) return entry.refusal;
  return UnlinkOutcome(DeleteAt(fd_, entry.name));
}

// A file already gone is neither counted nor a failure.
void ThreadDeletions::Record(QueuedDeletion& entry, DosError outcome) {
  if (outcome == 0) {
    ++deleted_[entry.kind];
  } else if (outcome != dos_error::kFileNotFound) {
    failedName_ = entry.name;
    error_ = outcome;
  }
  // Closes a file that was not passed to the closers; after a move there is nothing left to close.
  entry.file.reset();
}

DosError ThreadDeletions::Failure(std::string& name) {
  if (error_ == 0) return dos_error::kNone;
  // The lock is taken for the name, and only once there is an error to report.
  std::lock_guard lock(mutex_);
  name = failedName_;
  return error_;
}

DosError ThreadDeletions::Finish(std::string& name) {
  if (worker_.joinable()) {
    std::unique_lock lock(mutex_);
    flush_ = true;
    // Ends on an empty queue or on the first failure, since the worker drops the rest itself.
    while (head_ != tail_ && error_ == 0) {
      callerWaiting_ = true;
      work_.notify_one();
      done_.wait(lock);
      callerWaiting_ = false;
    }
    flush_ = false;
  }
  // Comes after the queue is done, when the worker has no more files to pass to the closers.
  closers_.Finish();
  return Failure(name);
}

// Counts what has been recorded so far; the figure is final after Finish.
std::int32_t ThreadDeletions::Deleted(int kind) const { return deleted_[kind]; }

// ---- the ring ----

struct UringDeletions::Ring {
  int fd = -1;
  void* sqMap = MAP_FAILED;
  std::size_t sqMapSize = 0;
  void* cqMap = MAP_FAILED;  // the same mapping as sqMap where the kernel shares them
  std::size_t cqMapSize = 0;
  io_uring_sqe* sqes = static_cast<io_uring_sqe*>(MAP_FAILED);
  std::size_t sqesSize = 0;
  // The pointers lead into memory shared with the kernel; the masks are copies, read once in
  // Start.
  unsigned* sqTail = nullptr;
  unsigned sqMask = 0;
  unsigned* sqArray = nullptr;
  unsigned* cqHead = nullptr;
  unsigned* cqTail = nullptr;
  unsigned cqMask = 0;
  io_uring_cqe* cqes = nullptr;

  // Start can give up halfway, so each part is tested and freed only if it was set up. A shared
  // mapping is unmapped once.
  ~Ring() {
    if (sqes != MAP_FAILED) munmap(sqes, sqesSize);
    if (cqMap != MAP_FAILED && cqMap != sqMap) munmap(cqMap, cqMapSize);
    if (sqMap != MAP_FAILED) munmap(sqMap, sqMapSize);
    if (fd >= 0) close(fd);
  }

  // Hands over up to `submit` entries and waits for `wait` completions, again if a signal breaks
  // in. Answers how many entries were taken, or a negative number with errno set.
  int Enter(unsigned submit, unsigned wait) const {
    int result;
    do {
      result = static_cast<int>(syscall(__NR_io_uring_enter, fd, submit, wait,
                                        wait > 0 ? IORING_ENTER_GETEVENTS : 0, nullptr, 0));
    } while (result < 0 && errno == EINTR);
    return result;
  }
};

namespace {

template <typename T>
T* At(void* map, unsigned offset) {
  return reinterpret_cast<T*>(static_cast<char*>(map) + offset);
}

bool OffersUnlinkat(int ring) {
  constexpr unsigned kOps = 256;
  auto probe = std::make_unique<char[]>(sizeof(io_uring_probe) + kOps * sizeof(io_uring_probe_op));
  // The kernel refuses a probe buffer that is not zeroed.
  std::memset(probe.get(), 0, sizeof(io_uring_probe) + kOps * sizeof(io_uring_probe_op));
  auto* ops = reinterpret_cast<io_uring_probe*>(probe.get());
  if (syscall(__NR_io_uring_register, ring, IORING_REGISTER_PROBE, ops, kOps) < 0) return false;
  // The last known operation is compared first, as the flags of a later one were not filled in.
  return ops->last_op >= IORING_OP_UNLINKAT &&
         (ops->ops[IORING_OP_UNLINKAT].flags & IO_URING_OP_SUPPORTED) != 0;
}

}  // namespace

std::unique_ptr<UringDeletions> UringDeletions::Start(int fd) {
  auto ring = std::make_unique<Ring>();
  io_uring_params params{};
  ring->fd = static_cast<int>(syscall(__NR_io_uring_setup, kSlots, &params));
  if (ring->fd < 0 || !OffersUnlinkat(ring->fd)) return nullptr;
  // The index array comes last in this mapping, so its offset plus its length is the size to map.
  ring->sqMapSize = params.sq_off.array + params.sq_entries * sizeof(unsigned);
  ring->cqMapSize = params.cq_off.cqes + params.cq_entries * sizeof(io_uring_cqe);
  const bool shared = (params.features & IORING_FEAT_SINGLE_MMAP) != 0;
  // One mapping then serves both rings and must be as long as the longer of the two.
  if (shared) ring->sqMapSize = ring->cqMapSize = std::max(ring->sqMapSize, ring->cqMapSize);
  ring->sqMap = mmap(nullptr, ring->sqMapSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE,
                     ring->fd, IORING_OFF_SQ_RING);
  if (ring->sqMap == MAP_FAILED) return nullptr;
  ring->cqMap = shared ? ring->sqMap
                       : mmap(nullptr, ring->cqMapSize, PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_POPULATE, ring->fd, IORING_OFF_CQ_RING);
  if (ring->cqMap == MAP_FAILED) return nullptr;
  ring->sqesSize = params.sq_entries * sizeof(io_uring_sqe);
  ring->sqes =
      static_cast<io_uring_sqe*>(mmap(nullptr, ring->sqesSize, PROT_READ | PROT_WRITE,
                                      MAP_SHARED | MAP_POPULATE, ring->fd, IORING_OFF_SQES));
  if (ring->sqes == MAP_FAILED) return nullptr;
  ring->sqTail = At<unsigned>(ring->sqMap, params.sq_off.tail);
  ring->sqMask = *At<unsigned>(ring->sqMap, params.sq_off.ring_mask);
  ring->sqArray = At<unsigned>(ring->sqMap, params.sq_off.array);
  ring->cqHead = At<unsigned>(ring->cqMap, params.cq_off.head);
  ring->cqTail = At<unsigned>(ring->cqMap, params.cq_off.tail);
  ring->cqMask = *At<unsigned>(ring->cqMap, params.cq_off.ring_mask);
  ring->cqes = At<io_uring_cqe>(ring->cqMap, params.cq_off.cqes);
  // A chain can be as long as kSlots, so both rings need room for that many.
  if (params.sq_entries < kSlots || params.cq_entries < kSlots) return nullptr;
  return std::unique_ptr<UringDeletions>(new UringDeletions(fd, std::move(ring)));
}

UringDeletions::UringDeletions(int fd, std::unique_ptr<Ring> ring)
    : fd_(fd),
      ring_(std::move(ring)),
      slots_(std::make_unique<QueuedDeletion[]>(kSlots)),
      results_(std::make_unique<int[]>(kSlots)) {}

UringDeletions::~UringDeletions() {
  // The kernel reads the names and the directory handle while it unlinks:
  // both must outlive the chain handed over.
  while (outstanding_ > 0) {
    // On an error the loop gives up, since it would otherwise spin. Completions are taken but not
    // settled, so no further chain is started here.
    if (ring_->Enter(0, static_cast<unsigned>(outstanding_)) < 0) break;
    TakeCompletions();
  }
}

void UringDeletions::Delete(std::string_view name, std::unique_ptr<DosFile> file, int kind) {
  QueuedDeletion entry;
  if (!PrepareDeletion(name, kind, std::move(file), entry)) return;
  // Asked before queueing: a name already gone costs no slot and does not break a chain, and
  // another error becomes a refusal that waits its turn.
  if (int error = DeletableAt(fd_, entry.name)) {
    if (error == ENOENT) return;  // gone already
    entry.refusal = UnlinkOutcome(error);
  }
  Queue(entry);
}

void UringDeletions::Fail(std::string_view name, DosError error) {
  QueuedDeletion entry = Refusal(name, error);
  Queue(entry);
}

void UringDeletions::Queue(QueuedDeletion& entry) {
  if (error_ != 0) return;
  // Picks up finished work without waiting, so results are noticed as the caller goes on queueing.
  Reap(false);
  while (tail_ - head_ == kSlots && error_ == 0) {
    // Submit may settle entries at once or reach a refusal, so the loop tests for room and for an
    // error again after it.
    if (inFlight_ == 0) Submit();
    Reap(true);
  }
  if (error_ != 0) return;
  slots_[tail_++ % kSlots] = std::move(entry);
  // One chain runs at a time. A second one beside it could delete out of order or go on after a
  // failure.
  if (inFlight_ == 0 && tail_ - head_ >= kBatch) Submit();
}

void UringDeletions::Submit() {
  // A refusal at the front fails now: everything before it is done.
  if (head_ != tail_ && slots_[head_ % kSlots].refusal != 0) {
    // Callers make sure nothing is in flight, so the front entry is the next to be done.
    failedName_ = slots_[head_ % kSlots].name;
    error_ = slots_[head_ % kSlots].refusal;
    Drop();
  }
  if (error_ != 0 || head_ == tail_) return;
  // The chain runs in order and stops at its first failure; it ends before a refusal.
  std::size_t count = 0;
  while (head_ + count != tail_ && slots_[(head_ + count) % kSlots].refusal == 0) ++count;
  // The kernel reads this tail but does not write it, so a plain load is enough.
  const unsigned first = *ring_->sqTail;
  unsigned tail = first;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t slot = (head_ + i) % kSlots;
    const unsigned index = tail & ring_->sqMask;
    io_uring_sqe& sqe = ring_->sqes[index];
    std::memset(&sqe, 0, sizeof sqe);
    sqe.opcode = IORING_OP_UNLINKAT;
    sqe.fd = fd_;
    // The kernel reads the name from the slot itself, so the slot must stay unchanged until its
    // completion; head_ does not pass it before Settle.
    sqe.addr = reinterpret_cast<std::uint64_t>(slots_[slot].name);
    // Comes back in the completion and says which result to fill.
    sqe.user_data = slot;
    // Ties an entry to the next one. For three names the first two carry the flag, and the last
    // goes without it to end the chain.
    if (i + 1 < count) sqe.flags = IOSQE_IO_LINK;
    ring_->sqArray[index] = index;
    ++tail;
  }
  // The release order makes the entries visible to the kernel before the tail that announces them.
  __atomic_store_n(ring_->sqTail, tail, __ATOMIC_RELEASE);
  const int taken = ring_->Enter(static_cast<unsigned>(count), 0);
  if (taken > 0) {
    // Without a kernel thread polling the ring, entries it did not take at the
    // call are withdrawn by moving the tail back; they are handed over later.
    __atomic_store_n(ring_->sqTail, first + static_cast<unsigned>(taken), __ATOMIC_RELEASE);
    // inFlight_ is the length of the chain and stays until it is settled; outstanding_ falls with
    // each completion.
    inFlight_ = outstanding_ = static_cast<std::size_t>(taken);
    return;
  }
  // The kernel took none of them: they are carried out here, one by one.
  __atomic_store_n(ring_->sqTail, first, __ATOMIC_RELEASE);
  // Fills results_ in the kernel's form, negative errno values and -ECANCELED after a failure, so
  // Settle needs no second way of reading them. A name already gone does not stop this loop.
  inFlight_ = count;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t slot = (head_ + i) % kSlots;
    results_[slot] = unlinkat(fd_, slots_[slot].name, 0) != 0 ? -errno : 0;
    if (results_[slot] != 0 && results_[slot] != -ENOENT) {
      for (std::size_t j = i + 1; j < count; ++j) results_[(head_ + j) % kSlots] = -ECANCELED;
      break;
    }
  }
  Settle();
}

void UringDeletions::Reap(bool wait) {
  if (wait && outstanding_ > 0) ring_->Enter(0, static_cast<unsigned>(outstanding_));
  TakeCompletions();
  // Settles once the whole chain has answered, so no result is read before it is written.
  if (inFlight_ > 0 && outstanding_ == 0) Settle();
}

void UringDeletions::TakeCompletions() {
  unsigned head = *ring_->cqHead;
  // The acquire order makes sure that completions counted by the tail are read with their
  // contents.
  const unsigned tail = __atomic_load_n(ring_->cqTail, __ATOMIC_ACQUIRE);
  for (; head != tail; ++head) {
    const io_uring_cqe& cqe = ring_->cqes[head & ring_->cqMask];
    results_[cqe.user_data] = cqe.res;
    --outstanding_;
  }
  // Gives the places back to the kernel, after the results have been copied out.
  __atomic_store_n(ring_->cqHead, head, __ATOMIC_RELEASE);
}

void UringDeletions::Settle() {
  const std::size_t chain = inFlight_;
  // Cleared first, so that every way out leaves the queue ready for the next chain.
  inFlight_ = 0;
  for (std::size_t i = 0; i < chain; ++i) {
    const std::size_t slot = head_ % kSlots;
    const int result = results_[slot];
    // With a, b and c where b is gone, the results are 0, -ENOENT and -ECANCELED: a is counted, b
    // is passed over, and head_ stops at c, which starts the next chain. A real failure returns
    // below before its cancelled followers are reached.
    if (result == -ECANCELED) return;  // after an entry that was gone: handed over again
    const DosError outcome = UnlinkOutcome(-result);
    if (outcome != 0 && outcome != dos_error::kFileNotFound) {
      failedName_ = slots_[slot].name;
      error_ = outcome;
      // The failed entry is still at head_, so its file is closed along with the rest.
      Drop();
      return;
    }
    if (outcome == 0) ++deleted_[slots_[slot].kind];
    closers_.Close(std::move(slots_[slot].file));
    ++head_;
  }
  if (tail_ - head_ >= kBatch) Submit();
}

void UringDeletions::Drop() {
  for (; head_ != tail_; ++head_) slots_[head_ % kSlots].file.reset();
}

DosError UringDeletions::Failure(std::string& name) {
  // Looks for finished work first, which may settle a chain and start the next. `name` is written
  // only on a failure.
  Reap(false);
  if (error_ != 0) name = failedName_;
  return error_;
}

DosError UringDeletions::Finish(std::string& name) {
  while (error_ == 0 && head_ != tail_) {
    if (inFlight_ == 0) Submit();
    // Submit can leave nothing in flight, when it did the work itself or met a refusal; there is
    // then nothing to wait for.
    if (inFlight_ > 0) Reap(true);
  }
  closers_.Finish();
  return Failure(name);
}

// Includes settled chains alone, so it can lag behind the disk until Finish has returned.
std::int32_t UringDeletions::Deleted(int kind) const { return deleted_[kind]; }

}  // namespace morvane::platform
