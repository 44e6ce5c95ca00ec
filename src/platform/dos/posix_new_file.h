// The new files of Dos::CreateUnnamed on POSIX: made with O_TMPFILE, so that the
// directory holds nothing of them until linkat names them, whole, and a name
// that is taken makes linkat fail instead of replacing what has it. Where the
// file system refuses O_TMPFILE, the file stands under a drawn name, locked
// (stand_in.h), until it is renamed to its own without replacing (renameat2
// RENAME_NOREPLACE, or a hard link and an unlink), and is unlinked whenever it
// ends unnamed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/posix_file.h"

namespace morvane::platform {

class PosixNewFile final : public PosixFile {
 public:
  // Makes a new file in the directory `directory`, an fd that it takes over (closed also on a
  // failure) to be named in later: unnamed when `unnamed` is set and the file system allows
  // it, else as a stand-in under names that `standInName` draws until one is free, after
  // `beforeStandIn` (when given) was called with the directory. Answers 0 or the errno.
  [[nodiscard]] static int Create(int directory, bool unnamed,
                                  const std::function<std::string()>& standInName,
                                  std::unique_ptr<DosFile>& file,
                                  const std::function<void(int)>& beforeStandIn = {});
  ~PosixNewFile() override;

  [[nodiscard]] DosError Publish(std::string_view name) override;
  // Closes the file; one still without its own name is gone afterwards, also when the close
  // failed.
  [[nodiscard]] DosError Close() override;

 private:
  PosixNewFile(int fd, int directory, std::string standIn);
  void RemoveStandIn();
  // Links the unnamed file to `name`: 0 or the errno.
  [[nodiscard]] int LinkUnnamed(const std::string& name) const;

  int directory_;
  std::string standIn_;  // the name it stands under until published; empty when unnamed
  bool published_ = false;
};

// Whether `directory` holds an entry named `name` in another letter case than this one.
[[nodiscard]] bool OtherCaseExists(int directory, std::string_view name);

}  // namespace morvane::platform
