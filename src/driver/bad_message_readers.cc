#include "driver/bad_message_readers.h"

#include <algorithm>
#include <utility>

#include "support/quiet_threads.h"

namespace morvane::driver {

BadMessageReaders::BadMessageReaders(const BadMessageDir& directory, BadMessageOrder& order,
                                     int threads, bool holdFiles)
    : directory_(directory), order_(order), holdFiles_(holdFiles), maxThreads_(threads) {
  // Enough batches that every thread has one to read while the caller takes another.
  batchCount_ = threads > 1 ? static_cast<std::size_t>(threads) + kBatchesAhead : 1;
  batches_ = std::make_unique<Batch[]>(batchCount_);
  if (threads > 1)
    StartQuietThreads(threads_, std::min(threads, kFirstThreads), [this] { Work(); });
}

void BadMessageReaders::GrowOnSlowDisk(std::chrono::steady_clock::duration waited) {
  // A wait that long is the disk's, not the threads': more reads in flight
  // keep it busier. From a warm cache the first threads are faster alone, as
  // they share the process's table of open files.
  constexpr auto kDiskWait = std::chrono::milliseconds(1);
  if (waited < kDiskWait) return;
  slowDisk_.store(true, std::memory_order_relaxed);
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

void BadMessageReaders::Clear(ReadMessage& message) {
  message.found = false;
  message.failure = nullptr;
  message.current.curArea.clear();
  message.current.curType.clear();
  message.current.curOrigin = {};
}

void BadMessageReaders::Read(ReadMessage& message) const {
  Clear(message);
  try {
    message.found = ParseBadMessage(directory_, message.name, message.header, message.current,
                                    holdFiles_ ? &message.file : nullptr);
  } catch (...) {
    message.failure = std::current_exception();
  }
}

void BadMessageReaders::ReadTogether(Batch& batch, std::unique_ptr<char[]>& blocks) const {
  if (blocks == nullptr) blocks = std::make_unique<char[]>(kBatchSize * kFirstReadSize);
  platform::FirstRead reads[kBatchSize];
  for (std::size_t i = 0; i < batch.count; ++i) {
    Clear(batch.files[i]);
    reads[i].name = batch.files[i].name;
    reads[i].destination = &blocks[i * kFirstReadSize];
    reads[i].count = kFirstReadSize;
  }
  try {
    directory_.handle.OpenReadEach({reads, batch.count});
  } catch (...) {
    for (std::size_t i = 0; i < batch.count; ++i) batch.files[i].failure = std::current_exception();
    return;
  }
  for (std::size_t i = 0; i < batch.count; ++i) {
    ReadMessage& message = batch.files[i];
    try {
      message.found = ParseFirstRead(directory_, reads[i], message.header, message.current,
                                     holdFiles_ ? &message.file : nullptr);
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
    Read(message);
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
  std::unique_ptr<char[]> blocks;  // this thread's, for the reads of a batch together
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
    if (slowDisk_.load(std::memory_order_relaxed)) {
      ReadTogether(batch, blocks);
    } else {
      for (std::size_t i = 0; i < batch.count; ++i) Read(batch.files[i]);
    }
    lock.lock();
    batch.done = true;
    // The caller waits for the oldest batch only.
    if (callerWaiting_ && sequence == waitingFor_) done_.notify_one();
  }
}

}  // namespace morvane::driver
