// The reading of the BadMessage files, on a few threads of their own when the
// run has them: each file is opened and read, its header and its three lines
// taken, while the run's own thread takes the results strictly in the order of
// the listing. Whatever the threads, the results and the place where a
// failure stops the run are those of reading one file after the other.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/bad_message_order.h"
#include "driver/bad_message_scan.h"
#include "msgarea/msg_header.h"

namespace morvane::driver {

// One file as ParseFirstRead read it.
struct ReadMessage {
  std::string name;
  bool found = false;  // false: the file was gone by the time it was opened
  std::uint8_t header[msgarea::kMsgHeaderSize];
  CurrentMessage current;
  std::unique_ptr<platform::DosFile> file;  // still open, when the reading holds files
  std::exception_ptr failure;               // the stop the reading met, thrown at its turn
};

class BadMessageReaders {
 public:
  // Reads the files `order` yields, from `directory`, on up to `threads`
  // threads: kFirstThreads at first, more while the disk keeps the caller
  // waiting; with 1 on the caller's, each as it is asked for. With
  // `holdFiles` every file read stays open for its deletion; with
  // `readTogether` the threads may read a batch's files together, once the
  // disk has kept the caller waiting.
  BadMessageReaders(const BadMessageDir& directory, BadMessageOrder& order, int threads,
                    bool holdFiles, bool readTogether);
  ~BadMessageReaders();  // stops the threads; what was read ahead is dropped
  BadMessageReaders(const BadMessageReaders&) = delete;
  BadMessageReaders& operator=(const BadMessageReaders&) = delete;

  // The next file in order, read; null after the last. Valid until the next call.
  ReadMessage* Next();

  // The files the reading of `threads` threads holds open at most, when it holds them.
  static constexpr std::size_t HeldAtMost(int threads) {
    return threads > 1 ? (static_cast<std::size_t>(threads) + kBatchesAhead) * kBatchSize : 1;
  }
  // The files `threads` threads have open at once while they read batches together.
  static constexpr std::size_t OpenTogether(int threads) {
    return threads > 1 ? static_cast<std::size_t>(threads) * kBatchSize : 1;
  }

 private:
  // Files are handed to the threads, and back, a batch at a time, so that
  // waking a thread or the caller costs little per file.
  static constexpr std::size_t kBatchSize = 32;
  static constexpr std::size_t kBatchesAhead = 4;  // queued beyond one per thread
  static constexpr int kFirstThreads = 4;
  struct Batch {
    ReadMessage files[kBatchSize];
    std::size_t count = 0;
    bool done = false;
  };

  // What a thread reads into. The blocks are touched only as far as they are
  // used: one, until the threads read batches together.
  struct ReadSpace {
    std::array<platform::FirstRead, kBatchSize> reads;
    std::unique_ptr<char[]> blocks =
        std::make_unique_for_overwrite<char[]>(kBatchSize * kFirstReadSize);
  };

  // Reads `count` (at most kBatchSize) files: one through OpenRead, more with
  // one DosDirectory::OpenReadEach.
  void Read(ReadMessage* files, std::size_t count, ReadSpace& space) const;
  // The blocks of 512 bytes the process has had read from disk so far.
  static long BlocksRead();
  void GrowOnSlowDisk(std::chrono::steady_clock::duration waited);
  // Hands every free batch, filled from the order, to the threads.
  void Queue();
  void Work();

  const BadMessageDir directory_;
  BadMessageOrder& order_;
  const bool holdFiles_;
  const bool mayReadTogether_;
  const int maxThreads_;
  bool orderDone_ = false;
  // Once the disk has kept the caller waiting and read for the scan, the
  // threads read a batch's files together: from the disk, reads of
  // neighbouring files that come together are one request.
  std::atomic<bool> readTogether_{false};
  long blocksReadBefore_ = 0;  // the process's blocks read from disk before the scan
  std::unique_ptr<Batch[]> batches_;
  std::unique_ptr<ReadSpace> ownSpace_;  // with one thread, the caller's
  std::size_t batchCount_;
  // Batches are used round the ring: [taken_, queued_) are the threads' or
  // read; the caller takes from batch taken_ at `at_`.
  std::size_t taken_ = 0;
  std::size_t queued_ = 0;
  std::size_t nextToRead_ = 0;  // the next batch a thread starts on
  std::size_t at_ = 0;
  bool holding_ = false;  // the caller is in batch taken_
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  int idle_ = 0;
  bool callerWaiting_ = false;
  std::size_t waitingFor_ = 0;  // the batch the caller waits for
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace morvane::driver
