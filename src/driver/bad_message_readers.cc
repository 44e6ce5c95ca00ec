#include "driver/bad_message_readers.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/thread_end.h"

namespace morvane::driver {

BadMessageReaders::BadMessageReaders(const BadMessageDir& directory, BadMessageOrder& order,
                                     int threads, bool holdFiles, bool readTogether, bool identify,
                                     std::function<std::int64_t()> blocksRead)
    : directory_(directory),
      order_(order),
      holdFiles_(holdFiles),
      identify_(identify),
      mayReadTogether_(readTogether),
      maxThreads_(threads),
      blocksRead_(std::move(blocksRead)) {
  // Enough batches that every thread has one to read while the caller takes another.
  batchCount_ = threads > 1 ? static_cast<std::size_t>(threads) + kBatchesAhead : 1;
  batches_ = std::make_unique<Batch[]>(batchCount_);
  if (threads <= 1) return;
  blocksReadBefore_ = blocksRead_();
  pool_ = std::make_unique<WorkerPool>(std::min(threads, kFirstThreads), batchCount_);
  // Where the host gives no thread at all, the caller reads as one thread does.
  if (pool_->threads() == 0) pool_.reset();
}

BadMessageReaders::~BadMessageReaders() = default;  // the pool stops first

BadMessageReaders::ReadSpace& BadMessageReaders::SpaceOfThisThread() {
  thread_local ReadSpace* space = nullptr;
  static platform::ThreadEnd freeSpace([] { delete std::exchange(space, nullptr); });
  if (space == nullptr) {
    auto made = std::make_unique<ReadSpace>();
    freeSpace.Arm();
    space = made.release();
  }
  return *space;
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
  constexpr std::int64_t kBatchBlocks = kBatchSize * kFirstReadSize / 512;
  if (mayReadTogether_ && !readTogether_.load(std::memory_order_relaxed) &&
      blocksRead_() - blocksReadBefore_ >= kBatchBlocks) {
    readTogether_.store(true, std::memory_order_relaxed);
  }
  if (pool_->threads() < maxThreads_) pool_->Grow(maxThreads_);
}

void BadMessageReaders::Read(ReadMessage* files, std::size_t count, ReadSpace& space) const {
  platform::FirstRead* const reads = space.reads.data();
  for (std::size_t i = 0; i < count; ++i) {
    ReadMessage& message = files[i];
    message.found = false;
    message.failure = nullptr;
    if (identify_) message.identity = {};
    message.current.curArea.clear();
    message.current.curType.clear();
    message.current.curOrigin = {};
    reads[i].name = message.name;
    reads[i].destination = &space.blocks[i * kFirstReadSize];
    reads[i].count = kFirstReadSize;
  }
  // Nothing stays open in the thread's space: it outlives the scan.
  try {
    if (count == 1) {
      reads[0].error = directory_.handle.OpenRead(reads[0].name, reads[0].destination,
                                                  reads[0].count, reads[0].got, reads[0].file);
    } else {
      directory_.handle.OpenReadEach({reads, count});
    }
  } catch (...) {
    for (std::size_t i = 0; i < count; ++i) reads[i].file.reset();
    throw;
  }
  for (std::size_t i = 0; i < count; ++i) {
    ReadMessage& message = files[i];
    try {
      message.found = ParseBadMessage(directory_, reads[i], message.header, message.current,
                                      holdFiles_, identify_ ? &message.identity : nullptr);
      message.file = std::move(reads[i].file);
    } catch (...) {
      message.failure = std::current_exception();
      reads[i].file.reset();
    }
  }
}

void BadMessageReaders::ReadBatch(Batch& batch) const {
  try {
    ReadSpace& space = SpaceOfThisThread();
    if (readTogether_.load(std::memory_order_relaxed)) {
      Read(batch.files, batch.count, space);
    } else {
      for (std::size_t i = 0; i < batch.count; ++i) Read(&batch.files[i], 1, space);
    }
  } catch (...) {
    // Memory ran out on the way (a read space, a handle): each file not read
    // stops the run at its turn, as it would on one thread.
    for (std::size_t i = 0; i < batch.count; ++i) {
      if (!batch.files[i].found && !batch.files[i].failure) {
        batch.files[i].failure = std::current_exception();
      }
    }
  }
  // Both this store and the caller's mark that it waits are sequentially
  // consistent: either the caller sees the batch done, or this sees it waiting.
  batch.done.store(true);
  if (callerWaits_.load()) {
    MutexLock lock(waitMutex_);
    batchDone_.notify_one();
  }
}

ReadMessage* BadMessageReaders::Next() {
  if (pool_ == nullptr) {
    ReadMessage& message = batches_[0].files[0];
    message.file.reset();
    if (!order_.Next(message.name)) return nullptr;
    try {
      Read(&message, 1, SpaceOfThisThread());
    } catch (...) {
      message.failure = std::current_exception();
    }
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
    if (!batch.done.load(std::memory_order_acquire)) {
      const auto start = std::chrono::steady_clock::now();
      {
        MutexLock lock(waitMutex_);
        callerWaits_.store(true);
        while (!batch.done.load()) waitMutex_.Wait(batchDone_);
        callerWaits_.store(false);
      }
      GrowOnSlowDisk(std::chrono::steady_clock::now() - start);
    }
    holding_ = true;
    at_ = 0;
  }
}

void BadMessageReaders::Queue() {
  const std::size_t ahead =
      std::min(batchCount_, static_cast<std::size_t>(pool_->threads()) + kBatchesAhead);
  while (!orderDone_ && queued_ - taken_ < ahead) {
    // The threads touch only batches [taken_, queued_): this one is the caller's.
    Batch& batch = batches_[queued_ % batchCount_];
    batch.count = 0;
    batch.done.store(false, std::memory_order_relaxed);
    while (batch.count < kBatchSize && order_.Next(batch.files[batch.count].name)) ++batch.count;
    orderDone_ = batch.count < kBatchSize;
    if (batch.count == 0) return;
    ++queued_;
    static_cast<void>(pool_->Submit([this, &batch] { ReadBatch(batch); }));
  }
}

}  // namespace morvane::driver
