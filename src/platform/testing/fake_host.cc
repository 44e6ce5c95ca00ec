/*
 * Answers each host query from a value the test has stored, and falls back to the wrapped
 * DosWrapper while none is stored. Sleeps, lock waits and given-up time slices are recorded first
 * and then passed on, a sleep only while sleepReal_ holds.
 */
#include "platform/testing/fake_host.h"

#include <utility>

namespace morvane::platform::testing {

void FakeHost::SetEnv(std::string name, std::optional<std::string> value) {
  env_.insert_or_assign(std::move(name), std::move(value));
}

std::optional<std::string> FakeHost::GetEnv(std::string_view name) {
  // A stored std::nullopt is found here too, so a variable the test made unset comes back as unset
  // instead of falling through to the host's value.
  if (auto found = env_.find(name); found != env_.end()) return found->second;
  return DosWrapper::GetEnv(name);
}

void FakeHost::SetNow(DosDate now) { now_ = now; }
DosDate FakeHost::Now() { return now_ ? *now_ : DosWrapper::Now(); }

void FakeHost::SetVersion(DosVersion version) { version_ = version; }
DosVersion FakeHost::Version() { return version_ ? *version_ : DosWrapper::Version(); }

void FakeHost::SetFreeMemory(std::uint64_t bytes) { freeMemory_ = bytes; }
std::uint64_t FakeHost::FreeMemory() {
  return freeMemory_ ? *freeMemory_ : DosWrapper::FreeMemory();
}

void FakeHost::SetSleepReal(bool real) { sleepReal_ = real; }

void FakeHost::Sleep(std::chrono::milliseconds duration) {
  ++sleeps_;
  // Adds the requested duration, not a measured one, so the total is exact even when nothing
  // sleeps.
  slept_ += duration;
  if (sleepReal_) DosWrapper::Sleep(duration);
}

void FakeHost::LockWaited(std::string_view path, std::chrono::milliseconds waited, bool gaveUp) {
  lockWaits_.push_back({std::string(path), waited, gaveUp});
  DosWrapper::LockWaited(path, waited, gaveUp);
}

void FakeHost::ReleaseTimeSlice() {
  ++timeSlices_;
  DosWrapper::ReleaseTimeSlice();
}

void FakeHost::SetLimits(HostLimits limits) { limits_ = std::move(limits); }

HostLimits FakeHost::Limits() { return limits_.has_value() ? *limits_ : DosWrapper::Limits(); }

}  // namespace morvane::platform::testing
