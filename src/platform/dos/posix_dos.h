// The DOS services on a POSIX host; main makes the one the program uses.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/drive_map.h"
#include "platform/dos/host_paths.h"
#include "platform/thread_annotations.h"

namespace morvane::platform {

class HostDos;
namespace testing {
std::uint64_t FolderReads(const HostDos& dos);
}

class HostDos final : public Dos {
 public:
  // Paths are placed on the host through `drives`.
  explicit HostDos(DriveMap drives);

  // The letters of the drives paths have named that `drives` does not map,
  // each once, in the order first named.
  std::string UnmappedDrives() const;

  // Access in the low bits of `mode`: 0 read, 1 write, 2 read and write; others
  // answer 12. The sharing bits are not enforced: the host has no share modes.
  [[nodiscard]] DosError Open(std::string_view path, std::uint8_t mode,
                              std::unique_ptr<DosFile>& file) override;
  [[nodiscard]] DosError Create(std::string_view path, std::unique_ptr<DosFile>& file) override;
  // The name is 8 characters of [0-9a-z], created exclusively and drawn again
  // when taken.
  [[nodiscard]] DosError CreateUnique(std::string_view directory, std::string& path,
                                      std::unique_ptr<DosFile>& file) override;
  // Unnamed with O_TMPFILE and named with linkat; as a locked stand-in (stand_in.h) where the
  // file system refuses O_TMPFILE, after the stand-ins that killed programs left in that
  // directory were removed (the first time in each directory).
  [[nodiscard]] DosError CreateUnnamed(std::string_view directory,
                                       std::unique_ptr<DosFile>& file) override;
  [[nodiscard]] DosError Delete(std::string_view path) override;
  [[nodiscard]] DosError Rename(std::string_view from, std::string_view to) override;
  // A missing directory answers 3 with an empty search; on every error `find`
  // holds an empty search.
  [[nodiscard]] DosError FindFirst(std::string_view pattern, std::uint8_t attributes,
                                   std::unique_ptr<DosFind>& find) override;
  [[nodiscard]] DosError Stat(std::string_view path, std::uint8_t& attributes,
                              std::int64_t& size) override;
  [[nodiscard]] DosError OpenDirectory(std::string_view path,
                                       std::unique_ptr<DosDirectory>& directory) override;

  std::string HostPath(std::string_view path) override;
  std::optional<std::string> GetEnv(std::string_view name) override;
  DosDate Now() override;
  DosVersion Version() override;
  std::uint64_t FreeMemory() override;
  void Sleep(std::chrono::milliseconds duration) override;
  // sched_getaffinity, RLIMIT_NOFILE less the descriptors open now, and
  // getrusage's blocks read.
  HostLimits Limits() override;

 private:
  friend std::uint64_t testing::FolderReads(const HostDos& dos);

  std::string UniqueName() EXCLUDES(newFilesMutex_);
  // RemoveAbandonedStandIns, once for each directory.
  void SweepOnce(int directory) EXCLUDES(newFilesMutex_);
  [[nodiscard]] DosError Parse(std::string_view text, DosPath& path);

  const DriveMap drives_;
  mutable Mutex unmappedMutex_;
  std::string unmapped_ GUARDED_BY(unmappedMutex_);
  HostPaths paths_;
  Mutex newFilesMutex_;
  std::mt19937_64 random_ GUARDED_BY(newFilesMutex_);
  // The directories whose stand-ins were looked at.
  std::set<std::pair<dev_t, ino_t>> swept_ GUARDED_BY(newFilesMutex_);
};

}  // namespace morvane::platform
