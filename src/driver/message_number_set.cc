/*
 * Gathers numbers in any order, then hands them out once, ascending. Add files each under its high
 * part in a block, whose low 16 bits are a list while few and a bitmap once many. The first Next
 * sorts and ends the adding; a cursor then moves forward only.
 */
#include "driver/message_number_set.h"

#include <algorithm>
#include <bit>

namespace morvane::driver {

MessageNumberSet::Block& MessageNumberSet::BlockOf(std::uint32_t high) {
  if (blockOfHigh_.empty()) blockOfHigh_.resize(kHighs);
  std::uint16_t& slot = blockOfHigh_[high];
  // A slot holds the block's position plus one, 0 meaning none yet: the first block made is
  // blocks_[0], slot 1.
  if (slot == 0) {
    blocks_.push_back(Block{high, {}, nullptr});
    slot = static_cast<std::uint16_t>(blocks_.size());
  }
  return blocks_[slot - 1];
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
  // The sort below moves blocks, so the positions kept here would go stale.
  std::vector<std::uint16_t>().swap(blockOfHigh_);  // no number is added after the first Next
  std::sort(blocks_.begin(), blocks_.end(),
            [](const Block& a, const Block& b) { return a.high < b.high; });
  for (Block& block : blocks_) {
    if (block.bits == nullptr && block.lows.size() > kArrayLimit / 4) MakeBitmap(block);
    if (block.bits == nullptr) std::sort(block.lows.begin(), block.lows.end());
  }
  // Next steps at_ before it loads a word, so a bitmap's word 0 is loaded here and at each change
  // of block.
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
        number = base | static_cast<std::uint32_t>(at_ * 64 + std::countr_zero(word_));
        // Clears the lowest set bit, the one just given: 12 gives bit 2 and leaves 8.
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

}  // namespace morvane::driver
