#include "support/buffered_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace morvane::support {

BufferedFile::BufferedFile(platform::Dos& dos, std::uint16_t windowSize)
    : buffer(std::make_unique<std::uint8_t[]>(windowSize)), bufferSize(windowSize), dos_(dos) {}

BufferedFile::~BufferedFile() {
  if (isOpen) static_cast<void>(Close());
}

bool BufferedFile::Open(std::string_view name, std::uint8_t mode) {
  if (isOpen && !Close()) return false;
  BindFile(file, dos_, name);
  // A lookup that could not tell whether the file is there must not empty it.
  bool exists = false;
  lastError = LookUpFile(dos_, name, exists);
  if (lastError == platform::dos_error::kNone) {
    lastError = exists ? (OpenExistingRetry(file, 1, mode) ? 0 : LastIoError()) : CreateFile(file);
  }
  Start(lastError == platform::dos_error::kNone);
  return isOpen;
}

bool BufferedFile::Attach(std::string_view name, std::unique_ptr<platform::DosFile> handle) {
  if (isOpen && !Close()) return false;
  BindFile(file, dos_, name);
  file.recordSize = 1;
  file.handle = std::move(handle);
  lastError = platform::dos_error::kNone;
  Start(file.IsOpen());
  return isOpen;
}

platform::DosError BufferedFile::Publish(std::string_view name) {
  if (!isOpen) return platform::dos_error::kInvalidHandle;
  if (dirty && !Flush()) {
    const platform::DosError error = LastIoError();
    return error != platform::dos_error::kNone ? error : platform::dos_error::kDiskWriteError;
  }
  if (const platform::DosError error = file.handle->Publish(name)) return error;
  Abandon();
  return platform::dos_error::kNone;
}

void BufferedFile::Abandon() {
  file.handle.reset();  // closes it
  Start(false);
}

void BufferedFile::Start(bool open) {
  isOpen = open;
  position = 0;
  bufferStart = kNothingLoaded;
  bufferCount = 0;
  dirty = false;
  knownSize = Size();
}

bool BufferedFile::Close() {
  lastError = dirty && !Flush() ? LastIoError() : file.Close();
  const bool failed = lastError != platform::dos_error::kNone;
  if (!failed) isOpen = false;
  return !failed;
}

bool BufferedFile::Seek(std::int32_t offset) {
  if (!isOpen) return false;
  bool failed = false;
  if (!WindowHolds(offset)) {
    if (dirty) failed = !Flush();
    if (!failed) failed = file.Seek(offset) != platform::dos_error::kNone;
    if (!failed) {
      bufferStart = offset;
      if (Size() == offset) {
        bufferCount = 0;  // the window starts at the end of the file
      } else {
        std::uint16_t got = 0;
        failed = !ReadBlockRetry(file, buffer.get(), static_cast<std::uint16_t>(bufferSize), got);
        bufferCount = failed ? 0 : got;
      }
    }
  }
  if (!failed) position = offset;
  return !failed;
}

bool BufferedFile::Flush() {
  bool ok = file.Seek(bufferStart) == platform::dos_error::kNone;
  if (ok) ok = WriteBlockRetry(file, buffer.get(), bufferCount);
  // The bytes are counted even when the write failed: dirty stays set and the write is retried.
  knownSize = std::max(knownSize, bufferStart + bufferCount);
  // An empty window has nothing to retry, so a failure there leaves nothing dirty.
  dirty = !ok && bufferCount > 0;
  return ok;
}

bool BufferedFile::Read(void* destination, std::uint16_t count, std::uint16_t& got) {
  auto* bytes = static_cast<std::uint8_t*>(destination);
  got = 0;
  bool failed = !Seek(position);
  while (got < count && !failed) {
    const std::int32_t available = bufferCount - (position - bufferStart);
    const std::int32_t n = std::min<std::int32_t>(count - got, available);
    std::memcpy(bytes + got, buffer.get() + (position - bufferStart), n);
    got += n;
    failed = !Seek(position + n);
    if (bufferCount == 0) break;  // the end of the file, or nothing could be read there
  }
  return !failed;
}

bool BufferedFile::Write(const void* source, std::uint16_t count) {
  const auto* bytes = static_cast<const std::uint8_t*>(source);
  std::uint16_t done = 0;
  bool failed = false;
  // Beyond the known end the window that a Seek anchored at the position takes the new bytes
  // unchanged. A window anchored elsewhere (nothing loaded yet, or a reload that failed) is
  // brought to the position first.
  if (position < knownSize || !(WindowHolds(position) || bufferStart == position)) {
    failed = !Seek(position);
  }
  while (done < count && !failed) {
    std::int32_t n = count - done;
    const std::int32_t inWindow = position - bufferStart;
    if (bufferCount == 0 || position >= knownSize) {
      // Appending: the window holds what lies before the position and the new bytes.
      bufferCount = static_cast<std::uint16_t>(inWindow + std::min(n, bufferSize - inWindow));
    }
    n = std::min(n, bufferCount - inWindow);
    if (n > 0) {
      std::memcpy(buffer.get() + inWindow, bytes + done, n);
      done += n;
      dirty = true;
      failed = !Seek(position + n);
    }
  }
  return !failed;
}

std::int32_t BufferedFile::Size() {
  std::int64_t size = 0;
  if (!isOpen || file.Size(size) != platform::dos_error::kNone) return 0;
  return static_cast<std::int32_t>(size);
}

}  // namespace morvane::support
