// Threads of the program's own that leave every signal to the main thread,
// whose handlers restore the terminal before the program ends.
#pragma once

#include <functional>
#include <thread>
#include <vector>

namespace morvane {

// Adds up to `count` threads running `body` to `threads`; fewer (none) when
// the host gives no more. The callers do the work themselves without them.
void StartQuietThreads(std::vector<std::thread>& threads, int count,
                       const std::function<void()>& body);

}  // namespace morvane
