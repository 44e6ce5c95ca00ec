// The BadMessage scan on several threads, reading files one at a time or a
// batch together: byte for byte what one thread gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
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
// Where nothing comes from a disk (tmpfs) a slow disk is played: each file
// read alone takes a while, and the host's count of blocks read rises.
TEST_F(ScanThreadsTest, ReadingTogetherChangesNothingThatShows) {
  const bool cold = ColdCacheHere();
  const platform::HostLimits host = fake_.Limits();
  platform::HostLimits slowDisk = host;
  auto blocks = std::make_shared<std::atomic<std::int64_t>>(0);
  slowDisk.blocksRead = [blocks] { return blocks->fetch_add(1000) + 1000; };
  int readsTogether = 0;
  for (unsigned seed = 41; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    const RandomDirectory directory(seed);
    fake_.SetLimits(host);
    const ScanOutcome alone = ScanWith(directory, 1);
    if (!cold) fake_.SetLimits(slowDisk);
    int batches = 0;
    EXPECT_EQ(ColdScan(directory, 8, batches, cold, !cold), alone);
    readsTogether += batches;
  }
  fake_.SetLimits(host);
  EXPECT_GT(readsTogether, 0) << "no batch was read together";
}

// Where the host has room for too few open files for batches read together,
// the threads read their files one at a time, from a cold cache too; with
// room for no more than one thread's, one thread reads.
TEST_F(ScanThreadsTest, ATightLimitOfOpenFilesKeepsTheReadsOneByOne) {
  // On tmpfs the files are read from memory: the limits still hold, the disk's wait is not seen.
  const bool cold = ColdCacheHere();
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
      EXPECT_EQ(ColdScan(directory, 8, batches, cold), alone);
      EXPECT_EQ(batches, 0);
    }
  }
  fake_.SetLimits(host);
}

}  // namespace
}  // namespace morvane::driver
