/*
 * Runs tasks from one queue on several threads; the queue and its counters are shared under
 * mutex_. Submit puts tasks at the back and Work takes them from the front, so they start in the
 * order given. Idle threads sleep on work_, the owner on done_, and ownerWaits_ tells a thread
 * that ends a task whether the owner needs waking.
 */
#include "support/worker_pool.h"

#include <signal.h>

#include <new>
#include <system_error>

namespace morvane {

WorkerPool::WorkerPool(int threads, std::size_t waiting, std::size_t wakeEach)
    : waiting_(waiting), wakeEach_(wakeEach) {
  Grow(threads);
}

WorkerPool::~WorkerPool() {
  {
    MutexLock lock(mutex_);
    stop_ = true;
    tasks_.clear();
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Grow(int threads) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);  // a new thread inherits the mask
  try {
    while (static_cast<int>(threads_.size()) < threads) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads to be had: those started do the work.
  } catch (const std::bad_alloc&) {
    // Nor memory for one.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

bool WorkerPool::Submit(Task task) {
  if (threads_.empty()) return false;
  MutexLock lock(mutex_);
  if (tasks_.size() >= waiting_) {
    // Woken once half of them are taken, not for every one.
    work_.notify_all();
    // With waiting_ 8, a full queue holds the owner until 4 or fewer tasks remain. Work tests the
    // same limit before it signals done_, so the two must change together.
    while (tasks_.size() > waiting_ / 2) {
      ownerWaits_ = OwnerWaits::kForRoom;
      mutex_.Wait(done_);
      ownerWaits_ = OwnerWaits::kNot;
    }
  }
  tasks_.push_back(std::move(task));
  if (idle_ > 0 && tasks_.size() % wakeEach_ == 0) work_.notify_one();
  return true;
}

void WorkerPool::Finish() {
  std::exception_ptr failure;
  {
    MutexLock lock(mutex_);
    // Submit may have left a last group smaller than wakeEach_ without a wake, so the sleepers are
    // called for it here.
    if (!tasks_.empty()) work_.notify_all();
    while (!tasks_.empty() || running_ > 0) {
      ownerWaits_ = OwnerWaits::kForTheEnd;
      mutex_.Wait(done_);
      ownerWaits_ = OwnerWaits::kNot;
    }
    failure = std::exchange(failure_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

void WorkerPool::Work() {
  MutexLock lock(mutex_);
  for (;;) {
    while (!stop_ && tasks_.empty()) {
      ++idle_;
      mutex_.Wait(work_);
      --idle_;
    }
    if (stop_) return;
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    ++running_;
    mutex_.Unlock();
    std::exception_ptr failure;
    try {
      task();
    } catch (...) {
      failure = std::current_exception();
    }
    // Dropped without the lock and while running_ still counts the task, so Finish returns only
    // after what it owned is gone.
    task.reset();
    mutex_.Lock();
    --running_;
    if (failure && !failure_) failure_ = failure;
    if ((ownerWaits_ == OwnerWaits::kForRoom && tasks_.size() <= waiting_ / 2) ||
        (ownerWaits_ == OwnerWaits::kForTheEnd && tasks_.empty() && running_ == 0)) {
      done_.notify_one();
    }
  }
}

}  // namespace morvane
