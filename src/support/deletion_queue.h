// Deletions of entries of one directory, carried out behind the caller's back
// while it reads on: strictly in the order queued, in batches through
// DosDirectory::DeleteInOrder (each one all or nothing), the first failure
// ending them so that nothing queued after it is deleted. An entry that is
// already gone is no failure and is not counted. Dropping the queue abandons
// what is still queued; the batch under way is finished.
//
// A file handed over still open loses only its name at the delete; the file
// system frees its space at the last close, the slow part of a deletion on a
// journalling file system, which a few closing threads do side by side.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/dos/dos.h"

namespace morvane {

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
  void Finish();  // waits until every file handed over is closed

 private:
  static constexpr int kThreads = 16;
  static constexpr std::size_t kBatch = 32;  // files that wait before a closer is woken
  static constexpr std::size_t kTaken = 4;   // files a closer takes at a time

  void Work();

  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::vector<std::unique_ptr<platform::DosFile>> waiting_;
  std::size_t busy_ = 0;  // files being closed
  int idle_ = 0;          // closers waiting for work
  bool callerWaiting_ = false;
  bool flush_ = false;
  bool stop_ = false;
  bool started_ = false;
  std::vector<std::thread> threads_;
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
  // `kind` (0 to kKinds - 1) once done; `file`, open on it or null, is closed
  // once the name is gone. Nothing is queued after a failure.
  void Delete(std::string_view name, int kind, std::unique_ptr<platform::DosFile> file);
  // The error of the deletion that failed, 0 while none has; `name` receives
  // the name it was queued with. Does not wait.
  [[nodiscard]] platform::DosError Failure(std::string& name);
  // Waits until every deletion queued has been carried out and its file
  // closed, or the first failure has ended them; then answers as Failure.
  [[nodiscard]] platform::DosError Finish(std::string& name);
  // The deletions of `kind` carried out so far.
  std::int32_t Deleted(int kind) const { return deleted_[kind]; }

 private:
  struct Entry {
    std::string name;
    int kind = 0;
    std::unique_ptr<platform::DosFile> file;
  };
  // The deleter is woken once this many wait, or when the caller waits for
  // it, so that waking it costs little per deletion; it carries out as many
  // at a time.
  static constexpr std::size_t kBatch = 64;

  void Work();
  // Hands the file of an entry whose name is gone to the closers, or closes
  // one that stays; called with the lock released.
  void Release(Entry& entry, platform::DosError outcome);
  void Record(const Entry& entry, platform::DosError outcome);

  platform::DosDirectory& directory_;
  FileClosers closers_;
  std::unique_ptr<Entry[]> slots_;
  std::mutex mutex_;
  std::condition_variable work_;  // the deleter waits here for entries
  std::condition_variable done_;  // the caller waits here for room or the end
  std::size_t head_ = 0;          // entries [head_, tail_) wait or are under way
  std::size_t tail_ = 0;
  bool deleterWaiting_ = false;
  bool callerWaiting_ = false;
  bool flush_ = false;  // the caller waits for everything
  bool stop_ = false;   // the queue is dropped
  std::atomic<platform::DosError> error_{0};
  std::string failedName_;
  std::array<std::atomic<std::int32_t>, kKinds> deleted_{};
  std::vector<std::thread> deleter_;  // one thread, or none where the host gives none
  // The batch under way: the deleter's own.
  std::array<std::string_view, kBatch> names_{};
  std::array<platform::DosError, kBatch> outcomes_{};
};

}  // namespace morvane
