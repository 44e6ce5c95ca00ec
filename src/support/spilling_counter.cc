/*
 * Counts how often each key is added, using an arena and a hash table of fixed size and a scratch
 * file for what outgrows them. Add counts in memory; when space runs short, Spill writes the
 * entries to the file as a run sorted by key and starts afresh. ForEach reports the totals in
 * ascending key order, straight from memory if nothing was spilled, otherwise by merging the runs.
 * Arena and file share one entry layout: a 16-bit key length, the key, a 64-bit count. The first
 * error stays in error_, stops further writing and is returned by ForEach.
 */
#include "support/spilling_counter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <queue>
#include <utility>

namespace morvane {

namespace {

// What the readers of the runs take together at a merge, each at least the
// least, and the most runs merged at once.
constexpr std::size_t kMergeRoom = 8 * 1024;
constexpr std::size_t kLeastReadRoom = 256;
constexpr std::size_t kFanIn = 64;
// Bytes of a run written at a time.
constexpr std::size_t kWritePiece = 4096;

constexpr std::size_t kSizeBytes = sizeof(std::uint16_t);
constexpr std::size_t kCountBytes = sizeof(std::uint64_t);

template <typename Number>
Number Load(const char* at) {
  Number value;
  // Entries are packed without padding, so a number may be unaligned and has to be copied out.
  std::memcpy(&value, at, sizeof value);
  return value;
}

template <typename Number>
void Append(std::string& out, Number value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A file without a name in `folder`; where the file system has none, a named
// one whose name goes at once.
int OpenScratch(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // These errors mean that unnamed files are not supported here; with any other the caller gets -1
  // and errno.
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = folder + "/.counts-XXXXXX";
  const int named = mkostemp(name.data(), O_CLOEXEC);
  // The open descriptor keeps the file alive without its name, and closing it frees the space.
  if (named >= 0) unlink(name.c_str());
  return named;
}

}  // namespace

// One run, read back a piece at a time.
class SpillingCounter::RunReader {
 public:
  RunReader(int fd, Run run, std::size_t room)
      : fd_(fd), next_(run.offset), end_(run.offset + run.size), buffer_(room, '\0') {}
  // The next key and count; false at the end of the run or on a failed read.
  bool Next() {
    char size[kSizeBytes];
    // A run ends between two entries, so the end shows up here with error still 0; a failed read
    // sets error.
    if (!Take(size, sizeof size)) return false;
    key.resize(Load<std::uint16_t>(size));
    char number[kCountBytes];
    if (!Take(key.data(), key.size()) || !Take(number, sizeof number)) return false;
    count = Load<std::uint64_t>(number);
    return true;
  }
  int error = 0;
  std::string key;
  std::uint64_t count = 0;

 private:
  bool Take(char* out, std::size_t size) {
    while (size > 0) {
      // An entry may straddle two pieces, so the loop refills the buffer in the middle of a number
      // or key.
      if (at_ == have_) {
        const std::size_t wanted = std::min<std::uint64_t>(buffer_.size(), end_ - next_);
        if (wanted == 0) return false;
        // pread takes its own offset, so all readers of a merge can share one descriptor.
        const ssize_t got = pread(fd_, buffer_.data(), wanted, static_cast<off_t>(next_));
        if (got <= 0) {
          // Reading nothing before the end of the run means the file is shorter than it should be.
          error = got < 0 ? errno : EIO;
          return false;
        }
        next_ += static_cast<std::uint64_t>(got);
        at_ = 0;
        have_ = static_cast<std::size_t>(got);
      }
      const std::size_t taken = std::min(size, have_ - at_);
      std::memcpy(out, buffer_.data() + at_, taken);
      at_ += taken;
      out += taken;
      size -= taken;
    }
    return true;
  }

  int fd_;
  std::uint64_t next_;
  std::uint64_t end_;
  std::string buffer_;
  std::size_t at_ = 0;
  std::size_t have_ = 0;
};

SpillingCounter::SpillingCounter(std::string folder)
    : folder_(std::move(folder)), arena_(std::make_unique<char[]>(kArena)), table_(kTable, 0) {}

SpillingCounter::~SpillingCounter() {
  if (fd_ >= 0) close(fd_);
}

std::string_view SpillingCounter::KeyAt(std::uint32_t offset) const {
  return {arena_.get() + offset + kSizeBytes, Load<std::uint16_t>(arena_.get() + offset)};
}

void SpillingCounter::Add(std::string_view key) {
  // Longer keys that agree in their first kMaxKey characters are counted as one.
  key = key.substr(0, kMaxKey);
  const std::size_t hash = std::hash<std::string_view>{}(key);
  std::size_t slot = hash & (kTable - 1);
  // Linear probing, wrapping at the table's end. It stops because at least half the slots stay
  // empty, which the spill below ensures.
  for (; table_[slot] != 0; slot = (slot + 1) & (kTable - 1)) {
    const std::uint32_t offset = table_[slot] - 1;
    if (KeyAt(offset) == key) {
      char* count = arena_.get() + offset + kSizeBytes + key.size();
      std::uint64_t value = Load<std::uint64_t>(count) + 1;
      std::memcpy(count, &value, sizeof value);
      return;
    }
  }
  const std::size_t size = kSizeBytes + key.size() + kCountBytes;
  if (used_ + size > kArena || entries_ >= kTable / 2) {
    Spill();
    // The slot found above belonged to the full table; in the emptied one the key's first slot is
    // free.
    slot = hash & (kTable - 1);
  }
  char* entry = arena_.get() + used_;
  const auto keySize = static_cast<std::uint16_t>(key.size());
  const std::uint64_t one = 1;
  std::memcpy(entry, &keySize, kSizeBytes);
  std::memcpy(entry + kSizeBytes, key.data(), key.size());
  std::memcpy(entry + kSizeBytes + key.size(), &one, kCountBytes);
  // Offset + 1, because 0 marks an empty slot and the first entry lies at offset 0.
  table_[slot] = static_cast<std::uint32_t>(used_ + 1);
  used_ += size;
  ++entries_;
}

std::vector<std::uint32_t> SpillingCounter::Sorted() const {
  std::vector<std::uint32_t> offsets;
  offsets.reserve(entries_);
  for (const std::uint32_t slot : table_) {
    if (slot != 0) offsets.push_back(slot - 1);
  }
  // Only the offsets are sorted; the entries stay where they are in the arena.
  std::sort(offsets.begin(), offsets.end(),
            [this](std::uint32_t a, std::uint32_t b) { return KeyAt(a) < KeyAt(b); });
  return offsets;
}

void SpillingCounter::Spill() {
  if (entries_ == 0) return;
  const std::uint64_t start = spilled_;
  std::string piece;
  for (const std::uint32_t offset : Sorted()) {
    piece.append(arena_.get() + offset, kSizeBytes + KeyAt(offset).size() + kCountBytes);
    if (piece.size() >= kWritePiece) {
      Write(piece);
      piece.clear();
    }
  }
  Write(piece);
  // After a failed write the run may be incomplete, but error_ then keeps ForEach from merging it.
  runs_.push_back({start, spilled_ - start});
  std::fill(table_.begin(), table_.end(), 0);
  used_ = 0;
  entries_ = 0;
}

void SpillingCounter::Write(std::string_view bytes) {
  if (fd_ < 0 && error_ == 0) {
    fd_ = OpenScratch(folder_);
    if (fd_ < 0) error_ = errno;
  }
  if (error_ == 0 && pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(spilled_)) !=
                         static_cast<ssize_t>(bytes.size())) {
    error_ = errno != 0 ? errno : ENOSPC;
  }
  // Moves on only after a complete write, so it marks the end of the good data and the start of
  // the next piece.
  if (error_ == 0) spilled_ += bytes.size();
}

void SpillingCounter::Merge(std::size_t first, std::size_t last, const Each& each) {
  // 8 runs get 1,024 bytes each; 64 would get 128, so they are raised to 256.
  const std::size_t room = std::max(kLeastReadRoom, kMergeRoom / (last - first));
  std::vector<RunReader> readers;
  readers.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) readers.emplace_back(fd_, runs_[i], room);
  // The queue puts its greatest element on top, so comparing the other way round brings up the
  // smallest key.
  const auto later = [&readers](std::size_t a, std::size_t b) {
    return readers[a].key > readers[b].key;
  };
  std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> next(later);
  for (std::size_t i = 0; i < readers.size(); ++i) {
    if (readers[i].Next()) next.push(i);
  }
  std::string key;
  std::uint64_t count = 0;
  bool any = false;
  while (!next.empty()) {
    const std::size_t i = next.top();
    // Taken out before its reader moves on, as changing a key inside the queue would break the
    // queue's order.
    next.pop();
    // Equal keys from different runs come up one after another and are summed: 2 in one run and 3
    // in another are reported once, as 5. The flag is needed because an empty key would equal the
    // initial one.
    if (!any || readers[i].key != key) {
      if (any) each(key, count);
      key = readers[i].key;
      count = 0;
      any = true;
    }
    count += readers[i].count;
    if (readers[i].Next()) next.push(i);
  }
  if (any) each(key, count);
  // A reader that failed merely dropped out of the queue, so `each` may already have received
  // partial counts; only the error tells.
  for (const RunReader& reader : readers) {
    if (error_ == 0) error_ = reader.error;
  }
}

int SpillingCounter::ForEach(const Each& each) {
  if (runs_.empty()) {
    for (const std::uint32_t offset : Sorted()) {
      const std::string_view key = KeyAt(offset);
      each(key, Load<std::uint64_t>(key.data() + key.size()));
    }
    return error_;
  }
  Spill();  // the counts still in memory are a run like the others
  // Many runs are merged a few at a time into longer ones first, so that the
  // readers of the last merge share their room among a few.
  std::size_t first = 0;
  // Each round replaces 64 runs by one at the end of the list: of 130 runs 67 are left, then 4,
  // which the last merge takes.
  while (error_ == 0 && runs_.size() - first > kFanIn) {
    const std::uint64_t start = spilled_;
    std::string piece;
    Merge(first, first + kFanIn, [this, &piece](std::string_view key, std::uint64_t count) {
      Append(piece, static_cast<std::uint16_t>(key.size()));
      piece.append(key);
      Append(piece, count);
      if (piece.size() >= kWritePiece) {
        Write(piece);
        piece.clear();
      }
    });
    // The rest has to be written before the run's size is taken from spilled_.
    Write(piece);
    runs_.push_back({start, spilled_ - start});
    first += kFanIn;
  }
  if (error_ == 0) Merge(first, runs_.size(), each);
  return error_;
}

}  // namespace morvane
