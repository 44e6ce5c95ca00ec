// A document written while the run goes on, which appears under its name
// whole or not at all: it grows in a file without a name (or, where the file
// system has none, under a temporary one) in the folder of its path, and is
// renamed over the path at the end. A signal that ends the process can still
// finish it: the parts written so far, whole, and an ending of the caller's.
//
// Threading: one thread appends, patches and finishes; FinishFromSignal is
// called from a signal handler on that thread, which the other threads of the
// process leave their signals to.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace morvane::platform {

class RecordFile {
 public:
  // Starts the document for `path`, whose symbolic links are followed to the
  // file they name. A failure is kept for Error; nothing is written then.
  explicit RecordFile(std::string path);
  ~RecordFile();  // a document not finished leaves nothing behind
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  const std::string& Path() const { return path_; }
  // The folder the document is made in.
  std::string Folder() const;
  // The errno of the first failure, 0 while there is none.
  int Error() const { return error_; }

  // Gives the document up with the errno `error`: nothing is written any more.
  void Abandon(int error) { Fail(error); }

  // The offset in the document where the next Append goes.
  std::uint64_t Offset() const { return flushed_ + used_; }
  void Append(std::string_view bytes);
  // Ends a part: what was appended so far goes into a document that a signal finishes.
  void Commit();
  // Overwrites bytes already appended at `offset` with as many of `bytes` (at most 8).
  void Patch(std::uint64_t offset, std::string_view bytes);

  // Appends `ending` and puts the document under its name. 0 or the errno of
  // the first failure, and then nothing is left under the name or beside it.
  int Finish(std::string_view ending);
  // The parts committed, then `ending`, under the document's name; failures
  // are dropped. Async-signal-safe; nothing is done after Finish has begun.
  void FinishFromSignal(std::span<const std::string_view> ending) noexcept;

 private:
  static constexpr std::size_t kBufferSize = 16 * 1024;

  void Fail(int error);
  // Writes the committed bytes to the file, with the signals blocked, and
  // makes room for `more`.
  void Flush(std::size_t more);
  int Name() noexcept;
  void Drop() noexcept;

  std::string path_;
  std::string target_;     // path_ with its links followed
  std::string temporary_;  // the name the document is linked or made under before the rename
  std::string unnamed_;    // "/proc/self/fd/N" of the file without a name, empty for a named one
  int fd_ = -1;
  int error_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::uint64_t flushed_ = 0;  // bytes of the document in the file
  // What a signal handler on this thread reads.
  volatile std::size_t committed_ = 0;  // bytes of buffer_ in whole parts
  volatile sig_atomic_t ended_ = 0;     // Finish or FinishFromSignal has begun
  volatile sig_atomic_t patching_ = 0;  // a patch of the buffer is under way: pending_
  struct PendingPatch {
    std::size_t at = 0;
    std::size_t size = 0;
    char bytes[8] = {};
  } pending_;
  sigset_t signals_;  // the ones whose handlers finish documents
};

}  // namespace morvane::platform
