// A `Dos` for tests over other services (a DosWrapper: the host's, or a FakeHost
// on them) that answers prepared errors for chosen calls: the faults a real disk
// will not give on demand (a full disk on the third write, a lock held by
// another program, a failing close). It fails calls and nothing else.
//
// Files and directories it hands out are wrapped as well, so handle operations
// (kRead, kWrite, kClose, ...) can fail too; the opens, deletes and searches of
// a directory count and fail as kOpen, kDelete and kFindFirst, its OpenRead as
// kOpen and then kRead, each item of their batches as one such call, while the
// items that pass still reach the real directory's batch together (its
// DeleteRead after the real LookAhead, its OpenReadEach). They refer to the
// FaultDos that made them and must not outlive it.
//
// Threads: every call may come from several threads at once; which of two
// calls made at once is counted first is not defined.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/dos/dos_wrapper.h"
#include "platform/thread_annotations.h"

namespace morvane::platform::testing {

enum class Operation {
  kOpen,
  kCreate,
  kCreateUnique,
  kCreateUnnamed,
  kRead,
  kWrite,
  kSeek,  // Seek and SeekToEnd
  kSize,
  kTruncate,
  kLock,
  kUnlock,
  kCommit,
  kClose,
  kPublish,
  kDelete,
  kRename,
  kFindFirst,
  kStat,
  kOpenDirectory,
};
inline constexpr std::size_t kOperationCount =
    static_cast<std::size_t>(Operation::kOpenDirectory) + 1;

class FaultDos : public DosWrapper {
 public:
  explicit FaultDos(Dos& real) : DosWrapper(real) {}

  // After `skip` calls of `op` that pass, the next `times` calls answer `error`
  // without reaching the real services. A new plan for `op` replaces the old one.
  // A failed Open/Create/CreateUnique/CreateUnnamed leaves `file` empty; a failed FindFirst
  // still yields a search, an empty one; a failed OpenDirectory leaves
  // `directory` empty; a failed Read reports 0 bytes got.
  void Fail(Operation op, DosError error, int times = 1, int skip = 0);
  // Every call of `op` seen, failed or not.
  int Calls(Operation op) const;

  [[nodiscard]] DosError Open(std::string_view path, std::uint8_t mode,
                              std::unique_ptr<DosFile>& file) override;
  [[nodiscard]] DosError Create(std::string_view path, std::unique_ptr<DosFile>& file) override;
  [[nodiscard]] DosError CreateUnique(std::string_view directory, std::string& path,
                                      std::unique_ptr<DosFile>& file) override;
  [[nodiscard]] DosError CreateUnnamed(std::string_view directory,
                                       std::unique_ptr<DosFile>& file) override;
  [[nodiscard]] DosError Delete(std::string_view path) override;
  [[nodiscard]] DosError Rename(std::string_view from, std::string_view to) override;
  [[nodiscard]] DosError FindFirst(std::string_view pattern, std::uint8_t attributes,
                                   std::unique_ptr<DosFind>& find) override;
  [[nodiscard]] DosError Stat(std::string_view path, std::uint8_t& attributes,
                              std::int64_t& size) override;
  [[nodiscard]] DosError OpenDirectory(std::string_view path,
                                       std::unique_ptr<DosDirectory>& directory) override;

  // Counts the call of `op` and tells the error due for it, 0 when it may pass.
  // Used by the wrapped handles.
  [[nodiscard]] DosError Due(Operation op);
  // A file handle whose operations can fail; null stays null. Used by the wrapped directories.
  std::unique_ptr<DosFile> Wrap(std::unique_ptr<DosFile> file);

 private:
  struct Plan {
    DosError error = dos_error::kNone;
    int skip = 0;
    int times = 0;
  };

  mutable Mutex planMutex_;  // the plans and counts, for calls from several threads
  std::array<Plan, kOperationCount> plans_ GUARDED_BY(planMutex_){};
  std::array<int, kOperationCount> calls_ GUARDED_BY(planMutex_){};
};

}  // namespace morvane::platform::testing
