/*
 * Hands a newly made file to the owner and group of its folder when the process is effectively
 * root. Both entry points read the folder's status, by descriptor or by path, and leave the
 * comparison and change to OwnAs.
 */
#include "platform/dos/folder_owner.h"

#include <sys/stat.h>
#include <unistd.h>

namespace morvane::platform {
namespace {

void OwnAs(int fd, const struct stat& folder) noexcept {
  struct stat file;
  if (fstat(fd, &file) != 0) return;
  if (file.st_uid == folder.st_uid && file.st_gid == folder.st_gid) return;
  if (fchown(fd, folder.st_uid, folder.st_gid) != 0) return;  // dropped, as said
}

}  // namespace

void OwnAsFolder(int fd, int folder) noexcept {
  if (geteuid() != 0) return;
  struct stat status;
  if (fstat(folder, &status) == 0) OwnAs(fd, status);
}

void OwnAsFolder(int fd, const char* folder) noexcept {
  if (geteuid() != 0) return;
  struct stat status;
  if (stat(folder, &status) == 0) OwnAs(fd, status);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/screen.txt" the slash is at 0, where substr would give an empty folder.
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace morvane::platform
