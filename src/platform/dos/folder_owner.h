// Files the program makes while it runs as root take the owner and group of the folder they
// are made in, so that the node's own programs (the tosser, the mailer), which run as the
// user that owns the folders, can update and remove them. Their modes stay as the umask makes
// them. Run as any other user, nothing changes: the kernel gives the file to that user.
//
// Async-signal-safe (the screen dump is written from a signal handler too). A change the host
// refuses (a file system without owners, a root without the capability) is dropped: the file
// then stays the program's, as it was made.
#pragma once

#include <string>

namespace morvane::platform {

// Gives the new file open as `fd` the owner and group of the directory open as `folder`.
void OwnAsFolder(int fd, int folder) noexcept;
// The same for the directory named `folder`.
void OwnAsFolder(int fd, const char* folder) noexcept;

// The folder a file `path` is made in: what comes before its last '/', "." when none.
std::string FolderOf(const std::string& path);

}  // namespace morvane::platform
