// Drive C: of a fuzz target: a fresh folder under the temporary directory, made on first use,
// mapped through MORVANE_DRIVE_C and removed when the process exits. While a ScratchDrive
// object lives the folder is the current directory, so every file a reader opens, creates or
// deletes during one execution lies inside it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string_view>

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

 private:
  static const platform::testing::TempDir& Folder() {
    static const platform::testing::TempDir folder;
    [[maybe_unused]] static const int mapped = setenv("MORVANE_DRIVE_C", folder.path().c_str(), 1);
    return folder;
  }

  platform::testing::ScopedCurrentDir current_;
};

}  // namespace morvane::fuzz
