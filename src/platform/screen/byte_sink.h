// Where a renderer's bytes go: a file descriptor in the program, a string in tests.
#pragma once

#include <cstddef>

namespace morvane::platform {

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Takes all `size` bytes in one piece; must be async-signal-safe where a
  // renderer's FinishFromSignal is used.
  virtual void Put(const char* data, std::size_t size) noexcept = 0;
};

// Writes all `size` bytes to `fd`, again where the kernel takes less or a signal
// interrupts; 0 or the errno of the failure. Async-signal-safe.
int WriteFully(int fd, const char* data, std::size_t size) noexcept;

// Writes to a descriptor with write(), one call per piece unless the kernel takes
// less. Failures are dropped: a screen that cannot be shown must not stop the run.
class FdSink final : public ByteSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void Put(const char* data, std::size_t size) noexcept override;

 private:
  int fd_;
};

}  // namespace morvane::platform
