/*
 * Sets each kind of host value in turn and checks that it replaces the real one, then checks the
 * sleep and time slice counts.
 */
#include "platform/testing/fake_host.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/posix_dos.h"
#include "platform/testing/scoped_env.h"

namespace morvane::platform::testing {
namespace {

TEST(FakeHostTest, PreparedEnvironmentClockAndSleep) {
  HostDos real{DriveMap{}};
  FakeHost host(real);
  const ScopedEnv realVariable("MORVANE_FAULT_TEST", "real");
  EXPECT_EQ(host.GetEnv("MORVANE_FAULT_TEST"), "real");
  // The real variable still exists; the nullopt entry hides it from this host.
  host.SetEnv("MORVANE_FAULT_TEST", std::nullopt);
  host.SetEnv("GE", "C:\\GECHO 14");
  EXPECT_EQ(host.GetEnv("MORVANE_FAULT_TEST"), std::nullopt);
  EXPECT_EQ(host.GetEnv("GE"), "C:\\GECHO 14");

  host.SetNow(DosDate{1999, 12, 31, 23, 59, 58, 99});
  EXPECT_EQ(host.Now().year, 1999);
  EXPECT_EQ(host.Now().hundredths, 99);
  host.SetFreeMemory(1000);
  EXPECT_EQ(host.FreeMemory(), 1000u);
  host.SetVersion(DosVersion{3, 30});
  EXPECT_EQ(host.Version().minor, 30);

  // Without this the next call would really wait a minute; the durations are still summed, 60,000
  // + 5 ms.
  host.SetSleepReal(false);
  host.Sleep(std::chrono::milliseconds(60'000));
  host.Sleep(std::chrono::milliseconds(5));
  EXPECT_EQ(host.Sleeps(), 2);
  EXPECT_EQ(host.Slept(), std::chrono::milliseconds(60'005));
  host.ReleaseTimeSlice();
  EXPECT_EQ(host.TimeSlices(), 1);
}

}  // namespace
}  // namespace morvane::platform::testing
