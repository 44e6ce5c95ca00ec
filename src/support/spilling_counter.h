// Counts of keys in a bounded amount of memory: while the keys counted fit,
// they stay in memory; beyond, the counts so far go out to a file without a
// name, as a run sorted by key, and the counting starts afresh. At the end
// the runs are merged, a key's counts added up, in byte order of the keys.
//
// Threading: one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvane {

class SpillingCounter {
 public:
  using Each = std::function<void(std::string_view key, std::uint64_t count)>;

  // The runs go to a file without a name in `folder`.
  explicit SpillingCounter(std::string folder);
  ~SpillingCounter();
  SpillingCounter(const SpillingCounter&) = delete;
  SpillingCounter& operator=(const SpillingCounter&) = delete;

  // Counts `key` (at most kMaxKey bytes) once more.
  static constexpr std::size_t kMaxKey = 1024;
  void Add(std::string_view key);

  // Every key counted, in byte order, with its count. 0, or the errno of a
  // run that could not be written or read back: the keys given were then not
  // all. Once: the counts are gone afterwards.
  int ForEach(const Each& each);

 private:
  // The counts in memory: entries one after another in the arena, each its
  // key's size (2 bytes), the key and the count (8 bytes), the form of a run
  // too; the table holds their offsets plus 1, by the hash of their key.
  static constexpr std::size_t kArena = 16 * 1024;
  static constexpr std::size_t kTable = 1024;  // a power of two
  struct Run {
    std::uint64_t offset;
    std::uint64_t size;
  };
  class RunReader;

  std::string_view KeyAt(std::uint32_t offset) const;
  // The entries in memory, by key.
  std::vector<std::uint32_t> Sorted() const;
  void Spill();
  void Write(std::string_view bytes);  // at the end of the file
  // Merges runs [first, last) into `each`, a key's counts added up.
  void Merge(std::size_t first, std::size_t last, const Each& each);

  std::string folder_;
  std::unique_ptr<char[]> arena_;
  std::size_t used_ = 0;
  std::size_t entries_ = 0;
  std::vector<std::uint32_t> table_;
  std::vector<Run> runs_;
  std::uint64_t spilled_ = 0;  // bytes of the file
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace morvane
