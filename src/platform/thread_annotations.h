// The program's mutex, with clang's thread-safety attributes, so that
// -Wthread-safety checks that every field a mutex guards (GUARDED_BY) is
// touched only with it held, and every function that needs it held
// (REQUIRES) is called so. Other compilers ignore the attributes.
#pragma once

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define MORVANE_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define MORVANE_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) MORVANE_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY MORVANE_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) MORVANE_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) MORVANE_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) MORVANE_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) MORVANE_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) MORVANE_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) MORVANE_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))

namespace morvane {

class CAPABILITY("mutex") Mutex {
 public:
  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }
  // Waits for `condition` to be signalled, the mutex released meanwhile and
  // held again on return.
  void Wait(std::condition_variable& condition) REQUIRES(this) {
    std::unique_lock lock(mutex_, std::adopt_lock);
    condition.wait(lock);
    lock.release();
  }

 private:
  std::mutex mutex_;
};

// Holds a Mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() RELEASE() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace morvane
