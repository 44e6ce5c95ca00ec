// A `Dos` for tests over other services (a DosWrapper) that plays the host the
// program runs on: the environment variables a test sets, a fixed clock, the
// DOS version, the free memory, sleeps that need not take their time, and a
// count of the time slices given up. Files pass through untouched: stack a
// FaultDos on it for failures (HostDos <- FakeHost <- FaultDos). Limits are
// the host's until SetLimits.
//
// Threads: the file calls pass through and may come from several threads at
// once, as the host's; the setters, the environment, the clock, the sleeps
// and the time slices belong to the test's thread and the run's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_wrapper.h"

namespace morvane::platform::testing {

class FakeHost : public DosWrapper {
 public:
  explicit FakeHost(Dos& real) : DosWrapper(real) {}

  // Overrides GetEnv for `name`; std::nullopt makes the variable unset.
  void SetEnv(std::string name, std::optional<std::string> value);
  void SetNow(DosDate now);
  void SetVersion(DosVersion version);
  void SetFreeMemory(std::uint64_t bytes);
  // Sleep still really sleeps unless SetSleepReal(false).
  void SetSleepReal(bool real);
  // What Limits answers from now on.
  void SetLimits(HostLimits limits);
  int Sleeps() const { return sleeps_; }
  std::chrono::milliseconds Slept() const { return slept_; }
  // How often the time slice was given up.
  int TimeSlices() const { return timeSlices_; }
  // The lock waits told, in order.
  struct LockWait {
    std::string path;
    std::chrono::milliseconds waited{0};
    bool gaveUp = false;
    friend bool operator==(const LockWait&, const LockWait&) = default;
  };
  const std::vector<LockWait>& LockWaits() const { return lockWaits_; }

  std::optional<std::string> GetEnv(std::string_view name) override;
  DosDate Now() override;
  DosVersion Version() override;
  std::uint64_t FreeMemory() override;
  void Sleep(std::chrono::milliseconds duration) override;
  void LockWaited(std::string_view path, std::chrono::milliseconds waited, bool gaveUp) override;
  void ReleaseTimeSlice() override;
  HostLimits Limits() override;

 private:
  std::map<std::string, std::optional<std::string>, std::less<>> env_;
  std::optional<DosDate> now_;
  std::optional<DosVersion> version_;
  std::optional<std::uint64_t> freeMemory_;
  std::optional<HostLimits> limits_;
  bool sleepReal_ = true;
  int sleeps_ = 0;
  std::chrono::milliseconds slept_{0};
  int timeSlices_ = 0;
  std::vector<LockWait> lockWaits_;
};

}  // namespace morvane::platform::testing
