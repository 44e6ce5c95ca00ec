// Streams the entries of one directory in large chunks (getdents64), so that a
// directory of any size is read once with memory that does not grow with it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace morvane::platform {

enum class EntryKind { kFile, kDirectory, kOther, kGone };

class DirectoryReader {
 public:
  static constexpr int kCurrentDirectory = -100;  // AT_FDCWD

  // Opens `folder` (relative to the directory `at`, by default the current
  // one) for reading; error() tells the errno when it cannot.
  explicit DirectoryReader(const std::string& folder, int at = kCurrentDirectory);
  ~DirectoryReader();
  DirectoryReader(const DirectoryReader&) = delete;
  DirectoryReader& operator=(const DirectoryReader&) = delete;

  // The next entry other than "." and ".."; false at the end or on an error,
  // which error() then tells: a read that fails part way is not the end.
  // `name` stays valid until the next call.
  bool Next(std::string_view& name);
  // What the entry last yielded is. Costs a stat only for symbolic links and on
  // file systems that do not tell entry types.
  EntryKind Kind() const;
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::unique_ptr<char[]> buffer_;
  std::size_t filled_ = 0;
  std::size_t position_ = 0;
  const char* name_ = nullptr;  // of the entry last yielded, NUL-terminated in buffer_
  unsigned char type_ = 0;
};

}  // namespace morvane::platform
