/*
 * Writes a buffer to a descriptor, calling write() until nothing is left or a real error comes.
 */
#include "platform/screen/byte_sink.h"

#include <unistd.h>

#include <cerrno>

namespace morvane::platform {

int WriteFully(int fd, const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // If 30 of 100 bytes were taken, the next call starts at byte 30 with 70 left.
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

void FdSink::Put(const char* data, std::size_t size) noexcept {
  static_cast<void>(WriteFully(fd_, data, size));  // the failures are dropped, as said
}

}  // namespace morvane::platform
