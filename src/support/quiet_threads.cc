#include "support/quiet_threads.h"

#include <signal.h>

#include <system_error>

namespace morvane {

void StartQuietThreads(std::vector<std::thread>& threads, int count,
                       const std::function<void()>& body) {
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);  // a new thread inherits the mask
  try {
    for (int i = 0; i < count; ++i) threads.emplace_back(body);
  } catch (const std::system_error&) {
    // No more threads to be had: those started do the work.
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace morvane
