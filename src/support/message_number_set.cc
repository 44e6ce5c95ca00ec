/*
 * Collects distinct numbers in any order and hands them back ascending without sorting them all at
 * once. Add splits a number into its block's high half and the low 16 bits kept there, as an array
 * entry or a bitmap bit. The first Next runs Start, which puts the blocks in order, so adding has
 * to be finished by then. After that block_, at_ and word_ carry the reading position from call to
 * call, and the set can be read through once.
 */
#include "support/message_number_set.h"

#include <algorithm>
#include <bit>

namespace morvane {

MessageNumberSet::Block& MessageNumberSet::BlockOf(std::uint32_t high) {
  // Numbers come in runs: most often the block is the one asked for last. A
  // few blocks are searched; numbers spread over many find theirs in a table.
  if (last_ < blocks_.size() && blocks_[last_].high == high) return blocks_[last_];
  if (blockOfHigh_.empty()) {
    for (last_ = 0; last_ < blocks_.size(); ++last_) {
      if (blocks_[last_].high == high) return blocks_[last_];
    }
    // Reached only when the search failed, so the 17th distinct high half builds the table from
    // the 16 blocks there are.
    if (blocks_.size() == kSearchedBlocks) {
      blockOfHigh_.resize(kHighs);
      for (std::size_t i = 0; i < blocks_.size(); ++i) {
        blockOfHigh_[blocks_[i].high] = static_cast<std::uint16_t>(i + 1);
      }
    }
  }
  if (!blockOfHigh_.empty()) {
    std::uint16_t& slot = blockOfHigh_[high];
    if (slot != 0) return blocks_[last_ = slot - 1];
    // Set before the block is pushed, so size + 1 is the new block's index + 1.
    slot = static_cast<std::uint16_t>(blocks_.size() + 1);
  }
  last_ = blocks_.size();
  blocks_.push_back(Block{high, {}, nullptr});
  return blocks_.back();
}

void MessageNumberSet::MakeBitmap(Block& block) {
  block.bits = std::make_unique<std::uint64_t[]>(kWords);
  for (const std::uint16_t low : block.lows) block.bits[low / 64] |= std::uint64_t{1} << (low % 64);
  std::vector<std::uint16_t>().swap(block.lows);
}

void MessageNumberSet::Add(std::uint32_t number) {
  Block& block = BlockOf(number >> kBlockBits);
  const auto low = static_cast<std::uint16_t>(number);
  ++size_;
  if (block.bits != nullptr) {
    block.bits[low / 64] |= std::uint64_t{1} << (low % 64);
    return;
  }
  block.lows.push_back(low);
  if (block.lows.size() > kArrayLimit) MakeBitmap(block);
}

void MessageNumberSet::Start() {
  started_ = true;
  std::vector<std::uint16_t>().swap(blockOfHigh_);  // no number is added after the first Next
  std::sort(blocks_.begin(), blocks_.end(),
            [](const Block& a, const Block& b) { return a.high < b.high; });
  for (Block& block : blocks_) {
    if (block.bits == nullptr && block.lows.size() > kArrayLimit / 4) MakeBitmap(block);
    if (block.bits == nullptr) std::sort(block.lows.begin(), block.lows.end());
  }
  // Next reads word 0 only through word_, as its loop steps at_ on before loading.
  if (!blocks_.empty() && blocks_[0].bits != nullptr) word_ = blocks_[0].bits[0];
}

bool MessageNumberSet::Next(std::uint32_t& number) {
  if (!started_) Start();
  while (block_ < blocks_.size()) {
    const Block& block = blocks_[block_];
    const std::uint32_t base = block.high << kBlockBits;
    if (block.bits == nullptr) {
      if (at_ < block.lows.size()) {
        number = base | block.lows[at_++];
        return true;
      }
    } else {
      while (word_ == 0 && ++at_ < kWords) word_ = block.bits[at_];
      if (word_ != 0) {
        // With at_ 2 and bit 2 the lowest one set, the low half is 2 * 64 + 2 = 130.
        number = base | static_cast<std::uint32_t>(at_ * 64 + std::countr_zero(word_));
        // Clears the lowest set bit, the one just returned.
        word_ &= word_ - 1;
        return true;
      }
    }
    ++block_;
    at_ = 0;
    word_ =
        block_ < blocks_.size() && blocks_[block_].bits != nullptr ? blocks_[block_].bits[0] : 0;
  }
  return false;
}

}  // namespace morvane
