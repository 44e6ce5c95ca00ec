#include "driver/bad_message_deletions.h"

#include <algorithm>
#include <utility>

namespace morvane::driver {

// ---- the closers ----

FileClosers::~FileClosers() {
  try {
    Finish();
  } catch (...) {
    // Dropped unfinished: the failure was the run's already, or nobody asks.
  }
}

void FileClosers::Close(std::unique_ptr<platform::DosFile> file) {
  if (file == nullptr) return;
  // The threads start with the first file; 16 close while as many wait. A
  // closer is woken once kWakeEach batches wait, and one that is awake goes on
  // while any wait: as long as the files come faster than they are closed,
  // more are woken, and that many closes are under way at once.
  if (pool_ == nullptr)
    pool_ = std::make_unique<WorkerPool>(kThreads, kBacklog / kTaken - kThreads, kWakeEach);
  if (pool_->threads() == 0) return static_cast<void>(file->Close());
  gathered_[count_++] = std::move(file);
  if (count_ == kTaken) Hand();
}

void FileClosers::Hand() {
  if (count_ == 0) return;
  count_ = 0;
  // The names are gone: nothing is lost with a close that fails.
  static_cast<void>(pool_->Submit([files = std::move(gathered_)]() mutable {
    for (std::unique_ptr<platform::DosFile>& file : files) {
      if (file != nullptr) static_cast<void>(file->Close());
    }
  }));
}

void FileClosers::Finish() {
  if (pool_ == nullptr) return;
  Hand();
  pool_->Finish();
}

// ---- the queue ----

DeletionQueue::DeletionQueue(platform::DosDirectory& directory)
    : directory_(directory), slots_(std::make_unique<Entry[]>(kSlots)) {}

DeletionQueue::~DeletionQueue() = default;  // the deleter goes first, then the closers

void DeletionQueue::Delete(std::string_view name, int kind, std::unique_ptr<platform::DosFile> file,
                           const platform::FileIdentity& identity) {
  ThrowIfBroken();
  if (error_ != 0) return;  // nothing after a failure is carried out
  if (deleter_.threads() == 0) {
    Entry entry{std::string(name), kind, std::move(file), identity};
    const platform::DosError outcome =
        directory_.DeleteRead({entry.name, entry.file.get(), entry.identity});
    Release(entry, outcome);
    MutexLock lock(mutex_);
    Record(entry, outcome);
    return;
  }
  {
    MutexLock lock(mutex_);
    if (tail_ - head_ == kSlots) {
      mutex_.Unlock();
      HandOver();
      mutex_.Lock();
      // Woken once half the queue is free, not for every slot.
      while (tail_ - head_ > kSlots / 2 && error_ == 0 && !broken_) {
        callerWaiting_ = true;
        mutex_.Wait(room_);
        callerWaiting_ = false;
      }
    }
  }
  ThrowIfBroken();
  if (error_ != 0) return;
  Entry& entry = slots_[tail_++ % kSlots];
  entry.name.assign(name);
  entry.kind = kind;
  entry.file = std::move(file);
  entry.identity = identity;
  if (tail_ - handed_ == kBatch) HandOver();
}

void DeletionQueue::HandOver() {
  if (handed_ == tail_) return;
  const std::size_t from = std::exchange(handed_, tail_);
  const std::size_t to = tail_;
  static_cast<void>(deleter_.Submit([this, from, to] { DeleteBatch(from, to); }));
}

void DeletionQueue::DeleteBatch(std::size_t from, std::size_t to) {
  std::size_t tried = 0;
  try {
    if (error_ == 0 && !broken_) {
      const std::size_t count = to - from;
      for (std::size_t i = 0; i < count; ++i) {
        Entry& entry = slots_[(from + i) % kSlots];
        batch_[i] = {entry.name, entry.file.get(), entry.identity};
      }
      tried = directory_.DeleteInOrder({batch_.data(), count}, {outcomes_.data(), count});
      for (std::size_t i = 0; i < tried; ++i) Release(slots_[(from + i) % kSlots], outcomes_[i]);
      MutexLock lock(mutex_);
      for (std::size_t i = 0; i < tried; ++i) Record(slots_[(from + i) % kSlots], outcomes_[i]);
    }
  } catch (...) {
    // Memory ran out on the way: nothing more is deleted, and the caller
    // meets the failure at its next call.
    MutexLock lock(mutex_);
    if (!brokenBy_) brokenBy_ = std::current_exception();
    broken_ = true;
  }
  // After a failure nothing more is deleted: the files wait no longer.
  for (std::size_t i = from + tried; i < to && (error_ != 0 || broken_); ++i) {
    slots_[i % kSlots].file.reset();
  }
  MutexLock lock(mutex_);
  head_ = to;
  if (callerWaiting_) room_.notify_one();
}

void DeletionQueue::ThrowIfBroken() {
  if (!broken_) return;
  std::exception_ptr failure;
  {
    MutexLock lock(mutex_);
    failure = brokenBy_;
  }
  std::rethrow_exception(failure);
}

void DeletionQueue::Release(Entry& entry, platform::DosError outcome) {
  if (outcome == platform::dos_error::kNone || outcome == platform::dos_error::kFileNotFound) {
    closers_.Close(std::move(entry.file));
  } else {
    entry.file.reset();  // kept, and quick to close
  }
}

void DeletionQueue::Record(const Entry& entry, platform::DosError outcome) {
  if (outcome == platform::dos_error::kNone || outcome == platform::dos_error::kFileNotFound) {
    carried_.fetch_add(1, std::memory_order_release);
  }
  if (outcome == platform::dos_error::kNone) {
    ++deleted_[entry.kind];
  } else if (outcome != platform::dos_error::kFileNotFound) {
    failedName_ = entry.name;
    error_ = outcome;
  }
}

platform::DosError DeletionQueue::Failure(std::string& name) {
  ThrowIfBroken();
  if (error_ == 0) return platform::dos_error::kNone;
  MutexLock lock(mutex_);
  name = failedName_;
  return error_;
}

platform::DosError DeletionQueue::Finish(std::string& name) {
  HandOver();
  deleter_.Finish();
  closers_.Finish();
  return Failure(name);
}

}  // namespace morvane::driver
