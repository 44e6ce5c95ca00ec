/*
 * Makes a file that is kept from its real name until its content is complete. Create opens it and
 * hands descriptor and directory to the object; the caller writes through the base class, then
 * either calls Publish to name it, or closes or destroys the object, which discards a file still
 * unnamed. Until then an empty standIn_ marks the unnamed form and decides how Publish names the
 * file and whether there is an entry to unlink. OtherCaseExists guards the naming, since names
 * that differ only in letter case count as one here.
 */
#include "platform/dos/posix_new_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/dos/directory_reader.h"
#include "platform/dos/dos_wildcard.h"
#include "platform/dos/errno_map.h"
#include "platform/dos/folder_owner.h"
#include "platform/dos/posix_directory.h"
#include "platform/dos/stand_in.h"

namespace morvane::platform {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
// Names with at most this many letters are checked spelling by spelling (2^n looks);
// longer ones by reading the directory.
constexpr int kMaxSpelledLetters = 4;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Flips the one bit in which the two cases of an ASCII letter differ ('m' is 0x6D, 'M' 0x4D).
// Other characters would become unrelated ones, so IsLetter has to come first.
char OtherCase(char c) { return static_cast<char>(c ^ 0x20); }

}  // namespace

bool OtherCaseExists(int directory, std::string_view name) {
  std::vector<std::size_t> letters;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (IsLetter(name[i])) letters.push_back(i);
  }
  if (letters.size() <= kMaxSpelledLetters) {
    struct stat status;
    // Each set bit of `flips` changes one letter. 0 is left out, being the name itself: "2.msg"
    // has three letters, so 1 to 7 are looked at, and 5 gives "2.MsG".
    for (unsigned flips = 1; flips < (1u << letters.size()); ++flips) {
      std::string spelling(name);
      for (std::size_t bit = 0; bit < letters.size(); ++bit) {
        if ((flips >> bit) & 1u) spelling[letters[bit]] = OtherCase(spelling[letters[bit]]);
      }
      // Links are not followed, so a dangling one counts as an entry too.
      if (fstatat(directory, spelling.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
    }
    return false;
  }
  DirectoryReader reader(".", directory);
  for (std::string_view entry; reader.Next(entry);) {
    if (entry != name && SameNameIgnoringCase(entry, name)) return true;
  }
  return false;
}

int PosixNewFile::Create(int directory, bool unnamed,
                         const std::function<std::string()>& standInName,
                         std::unique_ptr<DosFile>& file,
                         const std::function<void(int)>& beforeStandIn) {
  file.reset();
  int fd = -1;
  if (unnamed) {
    fd = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kNewFileMode);
    // EOPNOTSUPP: the file system has no unnamed files; EISDIR: the kernel has none.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR) {
      // Saved first, as close may change errno.
      const int error = errno;
      close(directory);
      return error;
    }
  }
  std::string standIn;
  if (fd < 0) {
    if (beforeStandIn) beforeStandIn(directory);
    fd = MakeStandIn(directory, standInName, standIn);
  }
  if (fd < 0) {
    const int error = errno;
    close(directory);
    return error;
  }
  OwnAsFolder(fd, directory);
  file.reset(new PosixNewFile(fd, directory, std::move(standIn)));
  return 0;
}

PosixNewFile::PosixNewFile(int fd, int directory, std::string standIn)
    : PosixFile(fd, true), directory_(directory), standIn_(std::move(standIn)) {}

PosixNewFile::~PosixNewFile() {
  // The unlink is relative to directory_, so that is closed last.
  RemoveStandIn();
  close(directory_);
}

void PosixNewFile::RemoveStandIn() {
  if (standIn_.empty()) return;
  (void)unlinkat(directory_, standIn_.c_str(), 0);  // nothing more to be done about a failure
  standIn_.clear();
}

int PosixNewFile::LinkUnnamed(const std::string& name) const {
  if (linkat(Descriptor(), "", directory_, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return errno;
  // Without the capability that AT_EMPTY_PATH asks for, the file is reached through /proc.
  const std::string self = "/proc/self/fd/" + std::to_string(Descriptor());
  if (linkat(AT_FDCWD, self.c_str(), directory_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

DosError PosixNewFile::Publish(std::string_view name) {
  if (published_ || Descriptor() < 0) return dos_error::kInvalidFunction;
  if (!IsEntryName(name)) return dos_error::kFileNotFound;
  const std::string own(name);
  // The link or rename below refuses only the exact spelling, so other spellings are looked for
  // first.
  if (OtherCaseExists(directory_, own)) return dos_error::kFileExists;
  const int error =
      standIn_.empty() ? LinkUnnamed(own) : RenameNoReplaceAt(directory_, standIn_, own);
  if (error == EEXIST) return dos_error::kFileExists;
  if (error != 0) return DosErrorFromErrno(error, Transfer::kWrite);
  published_ = true;
  // standIn_ still tells the two forms apart here. Cleared next, it keeps the destructor from
  // unlinking a drawn name that this file no longer has.
  if (!standIn_.empty()) ReleaseStandIn(Descriptor());
  standIn_.clear();
  return dos_error::kNone;
}

DosError PosixNewFile::Close() {
  RemoveStandIn();
  return PosixFile::Close();
}

}  // namespace morvane::platform
