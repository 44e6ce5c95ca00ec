// The deletions of the BadMessage scan, carried out behind its back while it
// reads on: strictly in the order queued, in batches through
// DosDirectory::DeleteInOrder (the host looks at a batch at once: batched
// statx), the first failure ending them so that nothing queued after it is
// deleted. An entry that is already gone, or that leads to another file than
// the one read under its name, is no failure and is not counted. Dropping the
// queue abandons what is still queued; the batch under way is finished.
//
// A file handed over still open loses only its name at the delete; the file
// system frees its space at the last close, the slow part of a deletion on a
// journalling file system, which a few closing threads do side by side.
//
// Threads: DeletionQueue and FileClosers are called from their owner's thread
// only; their work runs on worker pools of their own (support/worker_pool.h).
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/thread_annotations.h"
#include "support/worker_pool.h"

namespace morvane::driver {

// Closes the files handed over on a few threads, without holding up the
// caller until kBacklog wait. Files are handed over from one thread only.
class FileClosers {
 public:
  static constexpr std::size_t kBacklog = 256;

  FileClosers() = default;
  ~FileClosers();  // closes what is left first
  FileClosers(const FileClosers&) = delete;
  FileClosers& operator=(const FileClosers&) = delete;

  void Close(std::unique_ptr<platform::DosFile> file);  // the close's error is dropped
  // Waits until every file handed over is closed; a std::bad_alloc of a
  // closing thread comes out here.
  void Finish();

 private:
  static constexpr int kThreads = 16;
  static constexpr std::size_t kTaken = 8;     // files a closer takes at a time
  static constexpr std::size_t kWakeEach = 4;  // so a closer is woken for 32 files
  using Files = std::array<std::unique_ptr<platform::DosFile>, kTaken>;

  void Hand();  // hands the files gathered to a closer

  Files gathered_;
  std::size_t count_ = 0;
  // Started with the first file; without threads the caller closes.
  std::unique_ptr<WorkerPool> pool_;
};

class DeletionQueue {
 public:
  static constexpr int kKinds = 4;
  // Deletions queued and not yet carried out at most; Delete waits for room.
  static constexpr std::size_t kSlots = 128;

  // `directory` must outlive the queue.
  explicit DeletionQueue(platform::DosDirectory& directory);
  ~DeletionQueue();
  DeletionQueue(const DeletionQueue&) = delete;
  DeletionQueue& operator=(const DeletionQueue&) = delete;

  // Queues the deletion of the entry named exactly `name`, counted under
  // `kind` (0 to kKinds - 1) once done: of the file read under that name,
  // `file` open on it, else the file of `identity` (unknown: whatever file).
  // `file` is closed once the name is gone. Nothing is queued after a failure.
  void Delete(std::string_view name, int kind, std::unique_ptr<platform::DosFile> file,
              const platform::FileIdentity& identity = {});
  // The error of the deletion that failed, 0 while none has; `name` receives
  // the name it was queued with. Does not wait. Where memory ran out on the
  // deleting thread, its std::bad_alloc comes out here and from Delete.
  [[nodiscard]] platform::DosError Failure(std::string& name);
  // Waits until every deletion queued has been carried out and its file
  // closed, or the first failure has ended them; then answers as Failure. A
  // std::bad_alloc of the deleting thread or the closers comes out here.
  [[nodiscard]] platform::DosError Finish(std::string& name);
  // The deletions of `kind` carried out so far.
  std::int32_t Deleted(int kind) const { return deleted_[kind]; }
  // The deletions whose entries are gone so far, of every kind, an entry
  // already gone (or replaced) included: the first that many queued, as they
  // are carried out in order. Does not wait.
  std::size_t Carried() const { return carried_.load(std::memory_order_acquire); }

 private:
  struct Entry {
    std::string name;
    int kind = 0;
    std::unique_ptr<platform::DosFile> file;
    platform::FileIdentity identity;
  };
  // The deleter takes this many at a time, which the directory may carry out
  // in fewer calls; a batch is handed over once whole, or when the caller
  // waits, so that waking the deleter costs little per deletion.
  static constexpr std::size_t kBatch = 64;

  // Carries out the entries [from, to) on the deleter's thread.
  void DeleteBatch(std::size_t from, std::size_t to) EXCLUDES(mutex_);
  void HandOver();  // the entries queued and not yet handed to the deleter
  // Hands the file of an entry whose name is gone to the closers, or closes
  // one that stays.
  void Release(Entry& entry, platform::DosError outcome);
  void Record(const Entry& entry, platform::DosError outcome) REQUIRES(mutex_);
  void ThrowIfBroken() EXCLUDES(mutex_);

  platform::DosDirectory& directory_;
  FileClosers closers_;
  std::unique_ptr<Entry[]> slots_;
  // The deleter touches only the slots in [head_, handed_); the caller writes
  // at tail_ and hands [handed_, tail_) over.
  std::size_t handed_ = 0;
  std::size_t tail_ = 0;
  Mutex mutex_;
  std::condition_variable room_;  // the caller waits here for room
  std::size_t head_ GUARDED_BY(mutex_) = 0;
  bool callerWaiting_ GUARDED_BY(mutex_) = false;
  std::string failedName_ GUARDED_BY(mutex_);
  std::atomic<platform::DosError> error_{0};
  std::atomic<bool> broken_{false};  // memory ran out on the deleting thread
  std::exception_ptr brokenBy_ GUARDED_BY(mutex_);
  std::array<std::atomic<std::int32_t>, kKinds> deleted_{};
  std::atomic<std::size_t> carried_{0};
  // The batch under way: the deleter's own.
  std::array<platform::Deletion, kBatch> batch_{};
  std::array<platform::DosError, kBatch> outcomes_{};
  WorkerPool deleter_{1, kSlots / kBatch + 1};  // one thread, or none where the host gives none
};

}  // namespace morvane::driver
