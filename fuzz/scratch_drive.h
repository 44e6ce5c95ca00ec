// Drive C: of a fuzz target: a fresh folder under the temporary directory, made on first use,
// mapped as that drive and removed when the process exits. While a ScratchDrive
// object lives the folder is the current directory and fresh DOS services of the host are in
// place, so every file a reader opens, creates or deletes during one execution lies inside
// it and no folder lookup is remembered from an earlier one.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/dos/dos.h"
#include "platform/dos/posix_dos.h"
#include "platform/testing/temp_dir.h"

namespace morvane::fuzz {

class ScratchDrive {
 public:
  ScratchDrive() : current_(Folder().path()) {}

  // Drive C: alone, the folder, also the current drive.
  const platform::DriveMap& drives() const { return drives_; }
  // The host's DOS services on that drive, fresh for each execution.
  platform::Dos& dos() const { return dos_; }

  // Puts `bytes` into a new file at `relative` (host spelling, "/" between components). The
  // old file goes first: emptying it in place makes some file systems flush it to disk.
  void Write(std::string_view relative, std::string_view bytes) const {
    std::error_code ignored;
    std::filesystem::remove(Folder() / relative, ignored);
    Folder().Write(relative, bytes);
  }
  bool Exists(std::string_view relative) const { return Folder().Exists(relative); }
  // Whether the host path `host` (a relative one from the current directory) lies inside the
  // drive once "." and ".." are applied. The drive holds no links, so the spelling tells.
  bool Holds(const std::filesystem::path& host) const {
    static const std::filesystem::path spelled = Folder().path().lexically_normal();
    static const std::filesystem::path real = std::filesystem::canonical(spelled);
    const std::filesystem::path resolved = std::filesystem::absolute(host).lexically_normal();
    return Within(spelled, resolved) || Within(real, resolved);
  }
  // Empties the folder at `relative`, which stays (making folders anew is slow on some file
  // systems).
  void Empty(std::string_view relative) const {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Folder() / relative, ignored)) {
      std::filesystem::remove_all(entry.path(), ignored);
    }
  }

 private:
  static const platform::testing::TempDir& Folder() {
    static const platform::testing::TempDir folder;
    return folder;
  }

  static bool Within(const std::filesystem::path& root, const std::filesystem::path& path) {
    return std::mismatch(root.begin(), root.end(), path.begin(), path.end()).first == root.end();
  }

  platform::testing::ScopedCurrentDir current_;
  const platform::DriveMap drives_{{'C', Folder().path().string()}};
  mutable platform::HostDos dos_{drives_};
};

}  // namespace morvane::fuzz
