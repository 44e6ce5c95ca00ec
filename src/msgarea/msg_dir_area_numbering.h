// The numbers that the new messages of one *.MSG directory take, shared by every
// MsgDirArea that writes into it during a run: the directory is read for its
// highest number once, by the first message saved, and every number used since,
// by this program or one found taken, raises it.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

namespace morvane::msgarea {

class MsgDirNumbering {
 public:
  // Whether the directory has been read for its highest number.
  bool Known() const { return highest_.has_value(); }
  // The highest number a read of the directory found (1 when none).
  void Start(std::int32_t highest) { highest_ = highest; }
  // The number to try for the next message: one above the highest known. After the largest
  // number there is none above, so numbering starts again from 2, the lowest a new message gets.
  std::int32_t Next() const {
    const std::int32_t highest = highest_.value_or(1);
    return highest < std::numeric_limits<std::int32_t>::max() ? highest + 1 : kLowest;
  }
  // `number` is taken now, by this program or another.
  void Taken(std::int32_t number) { highest_ = number; }
  // `number`, tried for a new message, was found taken: another program writes into the
  // directory, or an entry that is no message holds the number.
  void FoundTaken(std::int32_t number) {
    highest_ = number;
    foundTaken_ = true;
  }
  // Whether a number tried was ever found taken.
  bool EverFoundTaken() const { return foundTaken_; }

  static constexpr std::int32_t kLowest = 2;

 private:
  std::optional<std::int32_t> highest_;
  bool foundTaken_ = false;
};

}  // namespace morvane::msgarea
