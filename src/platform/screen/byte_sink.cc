#include "platform/screen/byte_sink.h"

#include <unistd.h>

#include <cerrno>

namespace morvane::platform {

void FdSink::Put(const char* data, std::size_t size) noexcept {
  while (size > 0) {
    const ssize_t written = write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

}  // namespace morvane::platform
