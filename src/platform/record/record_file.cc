#include "platform/record/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include "platform/dos/folder_owner.h"
#include "platform/dos/stand_in.h"
#include "platform/screen/byte_sink.h"

namespace morvane::platform {

namespace {

// The signals whose handlers finish the run's documents.
sigset_t FinishingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, number);
  return set;
}

// The signals of `set` held back for the life of the object.
class BlockedSignals {
 public:
  explicit BlockedSignals(const sigset_t& set) { pthread_sigmask(SIG_BLOCK, &set, &previous_); }
  ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t previous_;
};

// The file a symbolic link names; a name that leads nowhere yet stays as it is.
std::string FollowLinks(const std::string& path) {
  char* followed = realpath(path.c_str(), nullptr);
  if (followed == nullptr) return path;
  std::string target = followed;
  free(followed);
  return target;
}

}  // namespace

RecordFile::RecordFile(std::string path)
    : path_(std::move(path)), target_(FollowLinks(path_)), signals_(FinishingSignals()) {
  temporary_ = target_ + ".tmp" + std::to_string(getpid());
  struct stat status;
  if (stat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    // A directory, a device or a FIFO is never replaced, and the document is
    // patched as it grows: it needs a file of its own.
    Fail(S_ISDIR(status.st_mode) ? EISDIR : ESPIPE);
    return;
  }
  const int folder = open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    Fail(errno);
    return;
  }
  fd_ = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    unnamed_ = "/proc/self/fd/" + std::to_string(fd_);
  } else if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
    // A file system without unnamed files (FUSE): a stand-in grows the document,
    // held locked, and those a killed run left are removed first.
    RemoveAbandonedStandIns(folder);
    std::mt19937_64 random(std::random_device{}() ^ static_cast<std::uint64_t>(getpid()));
    std::string name;
    fd_ = MakeStandIn(
        folder, [&random] { return StandInName(DrawnCharacters(random)); }, name);
    temporary_ = Folder() + name;
  }
  const int error = errno;
  close(folder);
  if (fd_ < 0) {
    Fail(error);
    return;
  }
  OwnAsFolder(fd_, Folder().c_str());
  capacity_ = kBufferSize;
  buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
}

std::string RecordFile::Folder() const {
  const std::size_t slash = target_.rfind('/');
  return slash == std::string::npos ? "." : target_.substr(0, slash + 1);
}

RecordFile::~RecordFile() {
  if (ended_ == 0) Drop();
}

void RecordFile::Fail(int error) {
  if (error_ == 0) error_ = error;
}

void RecordFile::Append(std::string_view bytes) {
  if (error_ != 0) return;
  if (used_ + bytes.size() > capacity_) Flush(bytes.size());
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void RecordFile::Commit() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  committed_ = used_;
}

void RecordFile::Patch(std::uint64_t offset, std::string_view bytes) {
  if (error_ != 0) return;
  if (offset < flushed_) {
    if (pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) !=
        static_cast<ssize_t>(bytes.size())) {
      Fail(errno != 0 ? errno : EIO);
    }
    return;
  }
  // A signal in the middle of the copy finds the patch and makes it whole.
  pending_.at = static_cast<std::size_t>(offset - flushed_);
  pending_.size = std::min(bytes.size(), sizeof pending_.bytes);
  std::memcpy(pending_.bytes, bytes.data(), pending_.size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  patching_ = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::memcpy(buffer_.get() + pending_.at, pending_.bytes, pending_.size);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  patching_ = 0;
}

void RecordFile::Flush(std::size_t more) {
  const BlockedSignals blocked(signals_);
  const std::size_t whole = committed_;
  if (error_ == 0) {
    if (const int error = WriteFully(fd_, buffer_.get(), whole)) Fail(error);
  }
  std::memmove(buffer_.get(), buffer_.get() + whole, used_ - whole);
  used_ -= whole;
  flushed_ += whole;
  committed_ = 0;
  if (used_ + more > capacity_) {
    // One part longer than the buffer: the buffer grows to hold it.
    const std::size_t capacity = std::max(capacity_ * 2, used_ + more);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(grown.get(), buffer_.get(), used_);
    buffer_ = std::move(grown);
    capacity_ = capacity;
  }
}

int RecordFile::Name() noexcept {
  if (!unnamed_.empty()) {
    int linked = -1;
    for (int tries = 0; tries < 2 && linked != 0; ++tries) {
      linked = linkat(AT_FDCWD, unnamed_.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW);
      // Without /proc, by the descriptor itself (a right root has).
      if (linked != 0 && errno == ENOENT) {
        linked = linkat(fd_, "", AT_FDCWD, temporary_.c_str(), AT_EMPTY_PATH);
      }
      if (linked != 0 && errno == EEXIST) unlink(temporary_.c_str());  // left by a killed run
    }
    if (linked != 0) return errno;
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = errno;
    unlink(temporary_.c_str());
    return error;
  }
  return 0;
}

void RecordFile::Drop() noexcept {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  if (unnamed_.empty()) unlink(temporary_.c_str());
}

int RecordFile::Finish(std::string_view ending) {
  const BlockedSignals blocked(signals_);
  ended_ = 1;
  Append(ending);
  Commit();
  if (error_ == 0) {
    if (const int error = WriteFully(fd_, buffer_.get(), used_)) Fail(error);
  }
  if (error_ == 0 && fdatasync(fd_) != 0) Fail(errno);
  if (error_ == 0) {
    if (const int error = Name()) Fail(error);
  }
  if (fd_ >= 0 && close(fd_) != 0) Fail(errno);
  fd_ = -1;
  if (error_ != 0 && unnamed_.empty()) unlink(temporary_.c_str());
  return error_;
}

void RecordFile::FinishFromSignal(std::span<const std::string_view> ending) noexcept {
  if (ended_ != 0 || fd_ < 0 || error_ != 0) return;
  ended_ = 1;
  if (patching_ != 0) std::memcpy(buffer_.get() + pending_.at, pending_.bytes, pending_.size);
  bool whole = WriteFully(fd_, buffer_.get(), committed_) == 0;
  for (const std::string_view piece : ending) {
    whole = whole && WriteFully(fd_, piece.data(), piece.size()) == 0;
  }
  if (whole) {
    static_cast<void>(Name());
  } else if (unnamed_.empty()) {
    unlink(temporary_.c_str());
  }
}

}  // namespace morvane::platform
