#include "driver/bad_message_readers.h"

#include <sys/resource.h>

#include <algorithm>
#include <utility>

#include "support/quiet_threads.h"

namespace morvane::driver {

BadMessageReaders::BadMessageReaders(const BadMessageDir& directory, BadMessageOrder& order,
                                     int threads, bool holdFiles, bool readTogether)
    : directory_(directory),
      order_(order),
      holdFiles_(holdFiles),
      mayReadTogether_(readTogether),
      maxThreads_(threads) {
  // Enough batches that every thread has one to read while the caller takes another.
  batchCount_ = threads > 1 ? static_cast<std::size_t>(threads) + kBatchesAhead : 1;
  batches_ = std::make_unique<Batch[]>(batchCount_);
  if (threads <= 1) {
    ownSpace_ = std::make_unique<ReadSpace>();
    return;
  }
  blocksReadBefore_ = BlocksRead();
  StartQuietThreads(threads_, std::min(threads, kFirstThreads), [this] { Work(); });
}

long BadMessageReaders::BlocksRead() {
  rusage usage{};
  return getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_inblock : 0;
}

void BadMessageReaders::GrowOnSlowDisk(std::chrono::steady_clock::duration waited) {
  // A wait that long is the disk's, not the threads': more reads in flight
  // keep it busier. From a warm cache the first threads are faster alone, as
  // they share the process's table of open files.
  constexpr auto kDiskWait = std::chrono::milliseconds(1);
  if (waited < kDiskWait) return;
  // Where the disk has read as much as a batch's first reads for the scan,
  // the files of a batch are read together from now on. A few blocks come
  // from disk in any run (the program's own pages, metadata); a wait of a
  // busy machine's is not the disk's.
  constexpr long kBatchBlocks = kBatchSize * kFirstReadSize / 512;
  if (mayReadTogether_ && !readTogether_.load(std::memory_order_relaxed) &&
      BlocksRead() - blocksReadBefore_ >= kBatchBlocks) {
    readTogether_.store(true, std::memory_order_relaxed);
  }
  const int running = static_cast<int>(threads_.size());
  if (running >= maxThreads_ || running == 0) return;
  StartQuietThreads(threads_, maxThreads_ - running, [this] { Work(); });
}

BadMessageReaders::~BadMessageReaders() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void BadMessageReaders::Read(ReadMessage* files, std::size_t count, ReadSpace& space) const {
  platform::FirstRead* const reads = space.reads.data();
  for (std::size_t i = 0; i < count; ++i) {
    ReadMessage& message = files[i];
    message.found = false;
    message.failure = nullptr;
    message.current.curArea.clear();
    message.current.curType.clear();
    message.current.curOrigin = {};
    reads[i].name = message.name;
    reads[i].destination = &space.blocks[i * kFirstReadSize];
    reads[i].count = kFirstReadSize;
  }
  try {
    if (count == 1) {
      reads[0].error = directory_.handle.OpenRead(reads[0].name, reads[0].destination,
                                                  reads[0].count, reads[0].got, reads[0].file);
    } else {
      directory_.handle.OpenReadEach({reads, count});
    }
  } catch (...) {
    for (std::size_t i = 0; i < count; ++i) files[i].failure = std::current_exception();
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    ReadMessage& message = files[i];
    try {
      message.found =
          ParseFirstRead(directory_, reads[i], message.header, message.current, holdFiles_);
      message.file = std::move(reads[i].file);
    } catch (...) {
      message.failure = std::current_exception();
    }
  }
}

ReadMessage* BadMessageReaders::Next() {
  if (threads_.empty()) {
    ReadMessage& message = batches_[0].files[0];
    message.file.reset();
    if (!order_.Next(message.name)) return nullptr;
    Read(&message, 1, *ownSpace_);
    return &message;
  }
  for (;;) {
    if (holding_) {
      Batch& batch = batches_[taken_ % batchCount_];
      if (at_ < batch.count) return &batch.files[at_++];
      for (std::size_t i = 0; i < batch.count; ++i) batch.files[i].file.reset();
      holding_ = false;
      ++taken_;
    }
    Queue();
    if (taken_ == queued_) return nullptr;
    Batch& batch = batches_[taken_ % batchCount_];
    std::unique_lock lock(mutex_);
    if (!batch.done) {
      const auto start = std::chrono::steady_clock::now();
      while (!batch.done) {
        waitingFor_ = taken_;
        callerWaiting_ = true;
        done_.wait(lock);
        callerWaiting_ = false;
      }
      lock.unlock();
      GrowOnSlowDisk(std::chrono::steady_clock::now() - start);
    }
    holding_ = true;
    at_ = 0;
  }
}

void BadMessageReaders::Queue() {
  const std::size_t ahead = std::min(batchCount_, threads_.size() + kBatchesAhead);
  while (!orderDone_ && queued_ - taken_ < ahead) {
    // The threads touch only batches [taken_, queued_): this one is the caller's.
    Batch& batch = batches_[queued_ % batchCount_];
    batch.count = 0;
    batch.done = false;
    while (batch.count < kBatchSize && order_.Next(batch.files[batch.count].name)) ++batch.count;
    orderDone_ = batch.count < kBatchSize;
    if (batch.count == 0) return;
    std::lock_guard lock(mutex_);
    ++queued_;
    if (idle_ > 0) work_.notify_one();
  }
}

void BadMessageReaders::Work() {
  const auto space = std::make_unique<ReadSpace>();
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!stop_ && nextToRead_ == queued_) {
      ++idle_;
      work_.wait(lock);
      --idle_;
    }
    if (stop_) return;
    const std::size_t sequence = nextToRead_++;
    Batch& batch = batches_[sequence % batchCount_];
    lock.unlock();
    if (readTogether_.load(std::memory_order_relaxed)) {
      Read(batch.files, batch.count, *space);
    } else {
      for (std::size_t i = 0; i < batch.count; ++i) Read(&batch.files[i], 1, *space);
    }
    lock.lock();
    batch.done = true;
    // The caller waits for the oldest batch only.
    if (callerWaiting_ && sequence == waitingFor_) done_.notify_one();
  }
}

}  // namespace morvane::driver
