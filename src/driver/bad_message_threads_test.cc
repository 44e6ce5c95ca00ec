// The BadMessage scan on several threads, reading files one at a time or a
// batch together: byte for byte what one thread gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/testing/bad_message_scan_harness.h"

namespace morvane::driver {
namespace {

using testing::RandomDirectory;
using testing::ScanOutcome;
using testing::ScanThreadsTest;

// Read on several threads, a directory gives byte for byte what one thread
// gives: rows, counters, the status row, the files deleted, where a stop falls.
TEST_F(ScanThreadsTest, ThreadsChangeNothingThatShows) {
  int stops = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const RandomDirectory directory(seed);
    const ScanOutcome alone = ScanWith(directory, 1);
    stops += alone.exitCode != 0 ? 1 : 0;
    for (int threads : {2, 8}) {
      SCOPED_TRACE(threads);
      EXPECT_EQ(ScanWith(directory, threads), alone);
    }
  }
  EXPECT_GT(stops, 0) << "no directory stopped a deleting run";
}

// From a cold page cache the threads read each batch's files together,
// through the host's ring: a directory still gives byte for byte what one
// thread gives.
TEST_F(ScanThreadsTest, ReadingTogetherChangesNothingThatShows) {
  if (!ColdCacheHere())
    GTEST_SKIP() << "the files stay in memory here (tmpfs): none waits for a disk";
  int readsTogether = 0;
  for (unsigned seed = 41; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    const RandomDirectory directory(seed);
    const ScanOutcome alone = ScanWith(directory, 1);
    int batches = 0;
    EXPECT_EQ(ColdScan(directory, 8, batches), alone);
    readsTogether += batches;
  }
  EXPECT_GT(readsTogether, 0) << "no batch was read together";
}

// Where the host has room for too few open files for batches read together,
// the threads read their files one at a time, from a cold cache too; with
// room for no more than one thread's, one thread reads.
TEST_F(ScanThreadsTest, ATightLimitOfOpenFilesKeepsTheReadsOneByOne) {
  if (!ColdCacheHere())
    GTEST_SKIP() << "the files stay in memory here (tmpfs): none waits for a disk";
  const platform::HostLimits host = fake_.Limits();
  for (const std::size_t room : {std::size_t{100}, std::size_t{8}}) {
    SCOPED_TRACE(room);
    platform::HostLimits tight = host;
    tight.openFiles = room;  // the run's own and a file per thread, not a batch per thread
    for (unsigned seed = 61; seed <= 66; ++seed) {
      SCOPED_TRACE(seed);
      const RandomDirectory directory(seed);
      fake_.SetLimits(host);
      const ScanOutcome alone = ScanWith(directory, 1);
      int batches = 0;
      fake_.SetLimits(tight);
      const ScanOutcome cold = ColdScan(directory, 8, batches);
      EXPECT_EQ(cold, alone);
      EXPECT_EQ(batches, 0);
    }
  }
  fake_.SetLimits(host);
}

}  // namespace
}  // namespace morvane::driver
