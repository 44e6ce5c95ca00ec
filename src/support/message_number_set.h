// A set of message numbers (0 to 2^31 - 1) that costs a few bits a number
// where they lie close together, as GEcho numbers its files, and two bytes a
// number at most: the numbers are kept in blocks of 65,536, each an array of
// the low 16 bits while it holds few, a bitmap of 8 KiB once it holds many.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace morvane {

class MessageNumberSet {
 public:
  // Adds `number`, which must not be in the set yet; every number is added
  // before the first Next.
  void Add(std::uint32_t number);
  // The next number in ascending order into `number`; false after the last.
  bool Next(std::uint32_t& number);
  std::size_t size() const { return size_; }

 private:
  static constexpr std::size_t kBlockBits = 16;
  static constexpr std::size_t kWords = (std::size_t{1} << kBlockBits) / 64;
  // An array block turns into a bitmap once it holds more than this; at the
  // first Next already from a quarter of it, where the bitmap is read faster
  // than the array is sorted.
  static constexpr std::size_t kArrayLimit = 4096;
  struct Block {
    std::uint32_t high;
    std::vector<std::uint16_t> lows;        // unsorted until the first Next
    std::unique_ptr<std::uint64_t[]> bits;  // or the bitmap
  };
  Block& BlockOf(std::uint32_t high);
  static void MakeBitmap(Block& block);
  void Start();

  // Numbers are below 2^31, so there are at most 2^15 blocks; up to
  // kSearchedBlocks of them are searched, more are found through a table.
  static constexpr std::size_t kHighs = std::size_t{1} << (31 - kBlockBits);
  static constexpr std::size_t kSearchedBlocks = 16;
  std::vector<Block> blocks_;  // in ascending order of `high` from the first Next on
  std::size_t last_ = 0;       // the block of the number added last
  // Once there are many blocks, each high half's block: its index + 1, 0 for none.
  std::vector<std::uint16_t> blockOfHigh_;
  std::size_t size_ = 0;
  bool started_ = false;
  std::size_t block_ = 0;   // where Next stands: the block, and in it
  std::size_t at_ = 0;      // the array's index, or the bitmap's word
  std::uint64_t word_ = 0;  // the bits of word at_ not yet taken
};

}  // namespace morvane
