// The looks before the unlinks of many entries of one directory, in one
// system call: a statx of each through the kernel's io_uring (liburing).
// The unlinks themselves stay calls of their own, one after the other: a
// linked chain of unlinks would not end at the first that fails.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct io_uring;

namespace morvane::platform {

class UringLooks {
 public:
  // Null where the kernel gives no ring that can look (an old kernel, a
  // sandbox or container that forbids io_uring).
  [[nodiscard]] static std::unique_ptr<UringLooks> Start();
  ~UringLooks();
  UringLooks(const UringLooks&) = delete;
  UringLooks& operator=(const UringLooks&) = delete;

  // The verdict of DeletableAt on each of `names` relative to `directory`:
  // 0 when it may go, EACCES for a read-only file, else the look's errno.
  // Not for two threads at once.
  void Look(int directory, std::span<const std::string> names, std::span<int> verdicts);

 private:
  static constexpr unsigned kEntries = 64;  // looks per submission
  static constexpr int kUnanswered = -1;

  UringLooks() = default;
  void LookBatch(int directory, std::span<const std::string> names, std::span<int> verdicts);

  std::unique_ptr<io_uring> ring_;
  bool usable_ = true;  // false once a submission or a wait failed
  std::vector<struct statx> looks_ = std::vector<struct statx>(kEntries);
  std::vector<int> answers_ = std::vector<int>(kEntries);
};

}  // namespace morvane::platform
