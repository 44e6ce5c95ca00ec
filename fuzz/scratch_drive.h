// Drive C: of a fuzz target: a fresh folder under the temporary directory, made on first use,
// mapped through MORVANE_DRIVE_C and removed when the process exits. While a ScratchDrive
// object lives the folder is the current directory, so every file a reader opens, creates or
// deletes during one execution lies inside it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/testing/temp_dir.h"

namespace morvane::fuzz {

class ScratchDrive {
 public:
  ScratchDrive() : current_(Folder().path()) {}

  // Puts `bytes` into a new file at `relative` (host spelling, "/" between components). The
  // old file goes first: emptying it in place makes some file systems flush it to disk.
  void Write(std::string_view relative, std::string_view bytes) const {
    std::error_code ignored;
    std::filesystem::remove(Folder() / relative, ignored);
    Folder().Write(relative, bytes);
  }
  bool Exists(std::string_view relative) const { return Folder().Exists(relative); }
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
    [[maybe_unused]] static const int mapped = setenv("MORVANE_DRIVE_C", folder.path().c_str(), 1);
    return folder;
  }

  platform::testing::ScopedCurrentDir current_;
};

}  // namespace morvane::fuzz
