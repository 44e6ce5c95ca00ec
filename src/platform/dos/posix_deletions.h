// Queues of deletions on POSIX.
//
// A deletion is an unlink by the exact name, relative to the directory's
// handle, after a look at the entry (a read-only file is refused with 5, as
// DeleteAt does). The unlinks run strictly in the order queued, one at a time,
// so the first failure is the last unlink. When the caller hands over the file
// it still holds open, the unlink only removes the name; freeing the file's
// space, the slow part on a journalling file system, happens at its last
// close, which a few closing threads do side by side.
//
// The unlinks go to the kernel's asynchronous ring (io_uring), as chains of
// linked requests that run in order and stop at their first failure, where the
// kernel offers unlinkat there; elsewhere to a thread of our own.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"

namespace morvane::platform {

// One queued deletion: the entry's name, the kind it counts under, the error
// it fails with instead of an unlink (0: it unlinks), and its open file.
struct QueuedDeletion {
  static constexpr std::size_t kNameCapacity = 256;  // a host name and its NUL
  // Files a queue holds open at most: those waiting for their unlink and those
  // waiting for their close.
  static constexpr std::size_t kHeldFiles = 512;
  char name[kNameCapacity];
  std::uint8_t kind = 0;
  DosError refusal = 0;
  std::unique_ptr<DosFile> file;
};

// Fills `entry` for the deletion of `name`, with `file` open on it; false
// when no directory entry can have that name (nothing to delete).
bool PrepareDeletion(std::string_view name, int kind, std::unique_ptr<DosFile> file,
                     QueuedDeletion& entry);

// A deletion of `name` that fails with `error` at its turn, deleting nothing.
QueuedDeletion Refusal(std::string_view name, DosError error);

// Closes files handed over, on a few threads, without blocking the caller
// until kBacklog files wait. Files are handed over from one thread only.
class FileClosers {
 public:
  FileClosers();
  ~FileClosers();  // closes what is left first
  FileClosers(const FileClosers&) = delete;
  FileClosers& operator=(const FileClosers&) = delete;

  void Close(std::unique_ptr<DosFile> file);
  void Finish();  // waits until every file handed over is closed

 private:
  static constexpr int kThreads = 4;
  static constexpr std::size_t kBacklog = 256;
  static constexpr std::size_t kBatch = 16;  // files that wait before a closer is woken

  void Work();

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::vector<std::unique_ptr<DosFile>> waiting_;
  std::size_t busy_ = 0;  // files being closed
  int idle_ = 0;          // closers waiting for work
  bool callerWaiting_ = false;
  bool flush_ = false;
  bool stop_ = false;
  bool started_ = false;
  std::vector<std::thread> threads_;
};

// The ring where the kernel offers it, otherwise the thread; the directory
// `fd` must stay open as long as the queue lives.
std::unique_ptr<DosDeletions> StartHostDeletions(int fd);

// The thread looks at each entry (lstat) and unlinks it, as DeleteAt does.
class ThreadDeletions final : public DosDeletions {
 public:
  explicit ThreadDeletions(int fd);
  ~ThreadDeletions() override;  // finishes the unlink under way, drops the rest
  ThreadDeletions(const ThreadDeletions&) = delete;
  ThreadDeletions& operator=(const ThreadDeletions&) = delete;

  void Delete(std::string_view name, std::unique_ptr<DosFile> file, int kind) override;
  void Fail(std::string_view name, DosError error) override;
  DosError Failure(std::string& name) override;
  DosError Finish(std::string& name) override;
  std::int32_t Deleted(int kind) const override;

 private:
  static constexpr std::size_t kSlots = 256;
  // The worker is woken once this many wait, or when the caller waits for it,
  // so that waking it costs little per deletion.
  static constexpr std::size_t kBatch = 32;

  void Queue(QueuedDeletion& entry);
  void Work();
  DosError CarryOut(const QueuedDeletion& entry);  // without the lock
  void Record(QueuedDeletion& entry, DosError outcome);

  int fd_;
  FileClosers closers_;
  std::unique_ptr<QueuedDeletion[]> slots_;
  std::mutex mutex_;
  std::condition_variable work_;  // the worker waits here for entries
  std::condition_variable done_;  // the caller waits here for room or the end
  std::size_t head_ = 0;          // entries [head_, tail_) wait or are under way
  std::size_t tail_ = 0;
  bool workerWaiting_ = false;
  bool callerWaiting_ = false;
  bool flush_ = false;  // the caller waits for everything
  bool stop_ = false;   // the queue is dropped
  std::atomic<DosError> error_{0};
  std::string failedName_;
  std::array<std::atomic<std::int32_t>, kKinds> deleted_{};
  std::thread worker_;
};

// The caller looks at each entry as it queues it (DeletableAt).
class UringDeletions final : public DosDeletions {
 public:
  // Null where the kernel offers no ring with unlinkat.
  static std::unique_ptr<UringDeletions> Start(int fd);
  ~UringDeletions() override;  // waits for the unlinks handed over, drops the rest
  UringDeletions(const UringDeletions&) = delete;
  UringDeletions& operator=(const UringDeletions&) = delete;

  void Delete(std::string_view name, std::unique_ptr<DosFile> file, int kind) override;
  void Fail(std::string_view name, DosError error) override;
  DosError Failure(std::string& name) override;
  DosError Finish(std::string& name) override;
  std::int32_t Deleted(int kind) const override;

 private:
  struct Ring;
  static constexpr std::size_t kSlots = 256;
  // A chain is handed over once this many wait and none is under way.
  static constexpr std::size_t kBatch = 32;

  UringDeletions(int fd, std::unique_ptr<Ring> ring);
  void Queue(QueuedDeletion& entry);
  void Submit();         // hands the waiting entries over as one chain
  void Reap(bool wait);  // takes the completions; with `wait`, of the whole chain
  void TakeCompletions();
  void Settle();  // the chain is complete: counts, failure, what to hand over again
  void Drop();    // after a failure: nothing more is carried out

  int fd_;
  std::unique_ptr<Ring> ring_;
  FileClosers closers_;
  std::unique_ptr<QueuedDeletion[]> slots_;
  std::unique_ptr<int[]> results_;
  std::size_t head_ = 0;      // the first entry not yet carried out
  std::size_t inFlight_ = 0;  // entries [head_, head_ + inFlight_) form the chain under way
  std::size_t tail_ = 0;
  std::size_t outstanding_ = 0;  // completions of the chain still to come
  DosError error_ = 0;
  std::string failedName_;
  std::array<std::int32_t, kKinds> deleted_{};
};

}  // namespace morvane::platform
