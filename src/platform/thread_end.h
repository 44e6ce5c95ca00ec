// Work a thread leaves for its end: freeing what it keeps for itself between
// calls (a spare handle, a ring, read space). A C++ thread_local object with a
// destructor would do the same, but glibc takes memory to register that
// destructor the first time a thread touches the object, and where none is to
// be had (a tight RLIMIT_AS) it ends the whole process with SIGABRT. A pthread
// key takes no memory once created, so a thread's caches are plain pointers
// in trivially destructible thread_local storage, and a ThreadEnd frees them.
//
// Threads: Arm is called by any thread, for itself; the action runs on the
// thread that armed it, as that thread ends, and once more on the thread that
// destroys the ThreadEnd (the main thread, at exit) for what it kept.
#pragma once

#include <pthread.h>

namespace morvane::platform {

class ThreadEnd {
 public:
  using Action = void (*)();

  explicit ThreadEnd(Action action) : action_(action) {
    created_ = pthread_key_create(&key_, &RunAction) == 0;
  }
  ~ThreadEnd() {
    action_();
    if (created_) pthread_key_delete(key_);
  }
  ThreadEnd(const ThreadEnd&) = delete;
  ThreadEnd& operator=(const ThreadEnd&) = delete;

  // Makes the action run when the calling thread ends. Cheap once armed.
  void Arm() {
    if (created_ && pthread_getspecific(key_) == nullptr) pthread_setspecific(key_, this);
  }

 private:
  static void RunAction(void* armed) { static_cast<ThreadEnd*>(armed)->action_(); }

  Action action_;
  pthread_key_t key_{};
  bool created_ = false;
};

}  // namespace morvane::platform
