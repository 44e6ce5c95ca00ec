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
#include <functional>
#include <memory>
#include <string>

#include "driver/bad_message_order.h"
#include "driver/bad_message_scan.h"
#include "msgarea/msg_header.h"
#include "platform/thread_annotations.h"
#include "support/worker_pool.h"

namespace morvane::driver {

// One file as ParseBadMessage read it.
struct ReadMessage {
  std::string name;
  bool found = false;  // false: the file was gone by the time it was opened
  std::uint8_t header[msgarea::kMsgHeaderSize];
  CurrentMessage current;
  std::unique_ptr<platform::DosFile> file;  // still open, when the reading holds files
  platform::FileIdentity identity;          // the file read, when it asks for it
  std::exception_ptr failure;               // the stop the reading met, thrown at its turn
};

// Threads: one owner calls Next; the reads run as tasks on a worker pool of
// the readers' own, a batch each.
class BadMessageReaders {
 public:
  // Reads the files `order` yields, from `directory`, on up to `threads`
  // threads: kFirstThreads at first, more while the disk keeps the caller
  // waiting (`blocksRead` rises meanwhile); with 1, or where no thread can be
  // started, on the caller's, as they are asked for. With `holdFiles` every
  // file read stays open for its deletion, with `identify` its identity is
  // kept before it is closed; with `readTogether` the threads may read a
  // batch's files together, once the disk has kept the caller waiting.
  BadMessageReaders(const BadMessageDir& directory, BadMessageOrder& order, int threads,
                    bool holdFiles, bool readTogether, bool identify,
                    std::function<std::int64_t()> blocksRead);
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
    // Set by the thread that read it, once all of it is read. The caller
    // looks at it without a lock, and waits for it only when it is not set.
    std::atomic<bool> done{false};
  };

  // What a thread reads into, its own. The blocks are touched only as far as
  // they are used: one, until the threads read batches together.
  struct ReadSpace {
    std::array<platform::FirstRead, kBatchSize> reads;
    std::unique_ptr<char[]> blocks =
        std::make_unique_for_overwrite<char[]>(kBatchSize * kFirstReadSize);
  };
  static ReadSpace& SpaceOfThisThread();

  // Reads the batch, on a thread or the caller's: its files one at a time,
  // or together once the disk keeps the caller waiting.
  void ReadBatch(Batch& batch) const;
  // Reads `count` (at most kBatchSize) files: one through OpenRead, more with
  // one DosDirectory::OpenReadEach.
  void Read(ReadMessage* files, std::size_t count, ReadSpace& space) const;
  void GrowOnSlowDisk(std::chrono::steady_clock::duration waited);
  // Hands every free batch, filled from the order, to the threads.
  void Queue();

  const BadMessageDir directory_;
  BadMessageOrder& order_;
  const bool holdFiles_;
  const bool identify_;
  const bool mayReadTogether_;
  const int maxThreads_;
  const std::function<std::int64_t()> blocksRead_;
  bool orderDone_ = false;
  // Once the disk has kept the caller waiting and read for the scan, the
  // threads read a batch's files together: from the disk, reads of
  // neighbouring files that come together are one request.
  std::atomic<bool> readTogether_{false};
  std::int64_t blocksReadBefore_ = 0;  // the blocks read from disk before the scan
  std::unique_ptr<Batch[]> batches_;
  std::size_t batchCount_;
  // Batches are used round the ring: [taken_, queued_) are the threads' or
  // read; the caller takes from batch taken_ at `at_`.
  std::size_t taken_ = 0;
  std::size_t queued_ = 0;
  std::size_t at_ = 0;
  bool holding_ = false;  // the caller is in batch taken_
  // The caller waits for a batch here (a thread that sets `done` while the
  // caller waits wakes it), without spinning on the processors it shares.
  mutable Mutex waitMutex_;
  mutable std::condition_variable batchDone_;
  std::atomic<bool> callerWaits_{false};
  std::unique_ptr<WorkerPool> pool_;  // null with one thread; last, so it stops first
};

}  // namespace morvane::driver
