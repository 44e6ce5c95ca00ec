// A small pool of worker threads that run the tasks handed to them: the one
// place the program starts threads of its own. They start with every signal
// blocked (threads with signals blocked), so that every signal goes to the
// main thread, whose handlers restore the terminal before the program ends.
//
// Threads: Submit, Grow, Finish and the destructor are the owner's, called
// from one thread at a time; the tasks run on the pool's threads, several at
// once, and may use nothing of the pool.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/thread_annotations.h"

namespace morvane {

class WorkerPool {
 public:
  // A piece of work; it may own what it works on (it is moved, never copied).
  class Task {
   public:
    template <typename Work>
    Task(Work work) : work_(std::make_unique<Holder<Work>>(std::move(work))) {}
    void operator()() { work_->Run(); }
    void reset() { work_.reset(); }  // drops what the task owns

   private:
    struct Base {
      virtual ~Base() = default;
      virtual void Run() = 0;
    };
    template <typename Work>
    struct Holder : Base {
      explicit Holder(Work w) : work(std::move(w)) {}
      void Run() override { work(); }
      Work work;
    };
    std::unique_ptr<Base> work_;
  };

  // Starts up to `threads` threads (fewer, or none, where the host gives no
  // more: a limit of tasks or of memory); at most `waiting` tasks wait. A
  // sleeping thread is woken for every `wakeEach` tasks handed over, and a
  // thread that is awake takes the next task waiting without sleeping: for
  // tasks quicker than a wake, a few threads do them, more as they pile up.
  WorkerPool(int threads, std::size_t waiting, std::size_t wakeEach = 1);
  // Drops the tasks still waiting; those under way are finished first.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The threads started. With none, the owner does the work itself.
  int threads() const { return static_cast<int>(threads_.size()); }
  // Starts more, up to `threads` in all.
  void Grow(int threads);
  // Hands `task` to the threads, first waiting while `waiting` tasks wait.
  // False, and nothing is run, where the pool has no thread.
  bool Submit(Task task) EXCLUDES(mutex_);
  // Waits until every task handed over is done. The first exception a task
  // let out (a std::bad_alloc) is thrown here, once.
  void Finish() EXCLUDES(mutex_);

 private:
  void Work() EXCLUDES(mutex_);

  const std::size_t waiting_;
  const std::size_t wakeEach_;
  Mutex mutex_;
  std::condition_variable work_;  // a thread waits here for a task
  std::condition_variable done_;  // the owner waits here for room or the end
  std::deque<Task> tasks_ GUARDED_BY(mutex_);
  std::size_t running_ GUARDED_BY(mutex_) = 0;
  int idle_ GUARDED_BY(mutex_) = 0;
  enum class OwnerWaits { kNot, kForRoom, kForTheEnd };
  OwnerWaits ownerWaits_ GUARDED_BY(mutex_) = OwnerWaits::kNot;
  bool stop_ GUARDED_BY(mutex_) = false;
  std::exception_ptr failure_ GUARDED_BY(mutex_);
  std::vector<std::thread> threads_;  // the owner's
};

}  // namespace morvane
