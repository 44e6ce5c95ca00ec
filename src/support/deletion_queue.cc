#include "support/deletion_queue.h"

#include <algorithm>
#include <utility>

#include "support/quiet_threads.h"

namespace morvane {

// ---- the closers ----

FileClosers::~FileClosers() {
  Finish();
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void FileClosers::Close(std::unique_ptr<platform::DosFile> file) {
  if (file == nullptr) return;
  if (!started_) {  // the threads start with the first file
    started_ = true;
    waiting_.reserve(kBacklog);
    StartQuietThreads(threads_, kThreads, [this] { Work(); });
  }
  if (threads_.empty()) return static_cast<void>(file->Close());
  std::unique_lock lock(mutex_);
  while (waiting_.size() + busy_ >= kBacklog) {
    callerWaiting_ = true;
    work_.notify_all();
    done_.wait(lock);
    callerWaiting_ = false;
  }
  waiting_.push_back(std::move(file));
  // One closer is woken for each batch; one that finds more waiting goes on.
  if (idle_ > 0 && waiting_.size() % kBatch == 0) work_.notify_one();
}

void FileClosers::Finish() {
  if (threads_.empty()) return;
  std::unique_lock lock(mutex_);
  if (waiting_.empty() && busy_ == 0) return;
  flush_ = true;
  work_.notify_all();
  while (!waiting_.empty() || busy_ > 0) {
    callerWaiting_ = true;
    done_.wait(lock);
    callerWaiting_ = false;
  }
  flush_ = false;
}

void FileClosers::Work() {
  std::vector<std::unique_ptr<platform::DosFile>> taken;
  taken.reserve(kTaken);
  // A closer that found files waiting goes on while any wait: as long as the
  // files come faster than the closers close them, more are woken, each for
  // another batch, and that many closes are under way at once.
  bool working = false;
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!stop_ && waiting_.size() < (working || flush_ || callerWaiting_ ? 1 : kBatch)) {
      working = false;
      ++idle_;
      work_.wait(lock);
      --idle_;
    }
    if (waiting_.empty()) return;  // stopped
    working = true;
    while (!waiting_.empty() && taken.size() < kTaken) {
      taken.push_back(std::move(waiting_.back()));
      waiting_.pop_back();
    }
    busy_ += taken.size();
    lock.unlock();
    // The names are gone: nothing is lost with a close that fails.
    for (std::unique_ptr<platform::DosFile>& file : taken) static_cast<void>(file->Close());
    const std::size_t closed = taken.size();
    taken.clear();
    lock.lock();
    busy_ -= closed;
    if (callerWaiting_ &&
        (flush_ ? waiting_.empty() && busy_ == 0 : waiting_.size() + busy_ <= kBacklog / 2)) {
      done_.notify_one();
    }
  }
}

// ---- the queue ----

DeletionQueue::DeletionQueue(platform::DosDirectory& directory)
    : directory_(directory), slots_(std::make_unique<Entry[]>(kSlots)) {
  StartQuietThreads(deleter_, 1, [this] { Work(); });
}

DeletionQueue::~DeletionQueue() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  work_.notify_one();
  for (std::thread& thread : deleter_) thread.join();
}

void DeletionQueue::Delete(std::string_view name, int kind,
                           std::unique_ptr<platform::DosFile> file) {
  if (error_ != 0) return;  // nothing after a failure is carried out
  if (deleter_.empty()) {
    Entry entry{std::string(name), kind, std::move(file)};
    const platform::DosError outcome = directory_.Delete(entry.name);
    Release(entry, outcome);
    Record(entry, outcome);
    return;
  }
  std::unique_lock lock(mutex_);
  if (tail_ - head_ == kSlots) {
    while (tail_ - head_ > kSlots / 2 && error_ == 0) {
      callerWaiting_ = true;
      if (deleterWaiting_) work_.notify_one();
      done_.wait(lock);
      callerWaiting_ = false;
    }
  }
  if (error_ != 0) return;
  // The deleter touches only the slots in [head_, tail_): this one is the caller's.
  Entry& entry = slots_[tail_++ % kSlots];
  entry.name.assign(name);
  entry.kind = kind;
  entry.file = std::move(file);
  if (deleterWaiting_ && tail_ - head_ >= kBatch) work_.notify_one();
}

void DeletionQueue::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!stop_ && (head_ == tail_ || (!flush_ && !callerWaiting_ && tail_ - head_ < kBatch))) {
      if (head_ == tail_ && (flush_ || callerWaiting_)) done_.notify_one();
      deleterWaiting_ = true;
      work_.wait(lock);
      deleterWaiting_ = false;
    }
    if (stop_) return;
    // A batch at a time, which the directory may carry out in fewer calls;
    // then the next once it is whole, unless the caller waits.
    if (error_ == 0) {
      const std::size_t count = std::min(tail_ - head_, kBatch);
      for (std::size_t i = 0; i < count; ++i) names_[i] = slots_[(head_ + i) % kSlots].name;
      lock.unlock();
      const std::size_t tried =
          directory_.DeleteInOrder({names_.data(), count}, {outcomes_.data(), count});
      for (std::size_t i = 0; i < tried; ++i) Release(slots_[(head_ + i) % kSlots], outcomes_[i]);
      lock.lock();
      for (std::size_t i = 0; i < tried; ++i) Record(slots_[(head_ + i) % kSlots], outcomes_[i]);
      head_ += tried;
      // A caller waiting for room is woken once half the queue is free, not
      // for every slot.
      if (callerWaiting_ && !flush_ && tail_ - head_ <= kSlots / 2) done_.notify_one();
    }
    if (error_ != 0) {
      for (; head_ != tail_; ++head_) slots_[head_ % kSlots].file.reset();
      done_.notify_one();
    }
  }
}

void DeletionQueue::Release(Entry& entry, platform::DosError outcome) {
  if (outcome == platform::dos_error::kNone || outcome == platform::dos_error::kFileNotFound) {
    closers_.Close(std::move(entry.file));
  } else {
    entry.file.reset();  // kept, and quick to close
  }
}

void DeletionQueue::Record(const Entry& entry, platform::DosError outcome) {
  if (outcome == platform::dos_error::kNone) {
    ++deleted_[entry.kind];
  } else if (outcome != platform::dos_error::kFileNotFound) {
    failedName_ = entry.name;
    error_ = outcome;
  }
}

platform::DosError DeletionQueue::Failure(std::string& name) {
  if (error_ == 0) return platform::dos_error::kNone;
  std::lock_guard lock(mutex_);
  name = failedName_;
  return error_;
}

platform::DosError DeletionQueue::Finish(std::string& name) {
  if (!deleter_.empty()) {
    std::unique_lock lock(mutex_);
    flush_ = true;
    while (head_ != tail_ && error_ == 0) {
      callerWaiting_ = true;
      work_.notify_one();
      done_.wait(lock);
      callerWaiting_ = false;
    }
    flush_ = false;
  }
  closers_.Finish();
  return Failure(name);
}

}  // namespace morvane
