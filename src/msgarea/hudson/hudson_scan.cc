// Finding the messages of the board through MSGIDX.BBS, finding messages addressed to a name
// through MSGTOIDX.BBS, and the highest number of every board.
#include <algorithm>
#include <vector>

#include "msgarea/hudson/hudson_area.h"
#include "support/record_fields.h"
#include "support/strings.h"

namespace morvane::msgarea::hudson {

using record::GetU16;
using record::GetU8;

namespace {

constexpr std::uint16_t kChunkEntries = 250;
constexpr std::uint16_t kToChunkEntries = 100;

// A search name: upper case, no blanks around it, at most 35 characters.
std::string SearchName(std::string_view name) {
  // Clipping comes last, so that blanks in front of a name do not use up any of its 35 characters.
  return std::string(Clip(support::TrimBoth(support::UpperText(name), ' '), kNameCapacity));
}

}  // namespace

// Reads up to `entries` index entries from chunkStart_ on. A failed read leaves chunkCount_ at 0,
// which FindNext takes for the end of the index.
void HudsonArea::LoadIndexChunk(std::uint16_t entries) {
  chunkCount_ = 0;
  const std::uint16_t wanted = std::min(entries, kChunkEntries);
  if (wanted == 0) return;
  std::uint16_t got = 0;
  if (index_.Seek(chunkStart_) == 0 && index_.Read(chunk_.data(), wanted, got) == 0) {
    chunkCount_ = got;
  }
}

// Chunk entry `entry` (from 1) is a live message of the board, numbered above (or below)
// the last one found.
bool HudsonArea::Qualifies(std::uint16_t entry, bool above) const {
  const std::size_t at = (entry - 1) * kIndexEntrySize;
  const std::uint16_t number = GetU16(chunk_, at + index_entry::kNumber);
  // Strictly beyond: an entry that repeats the last number, or is stored out of order behind it,
  // is passed over.
  const bool beyond = above ? number > lastFound_ : number < lastFound_;
  return beyond && number != kDeletedNumber && GetU8(chunk_, at + index_entry::kBoard) == board_;
}

void HudsonArea::FindFrom(std::int32_t number) {
  DropReadAhead();  // a new scan reads the base as it is now
  chunkStart_ = 0;
  chunkCount_ = 0;
  // Stands before the first entry, as FindNext steps forward before it looks.
  chunkPosition_ = 0;
  notFound_ = false;
  LoadIndexChunk(kChunkEntries);
  // Kept to 16 bits: FindFrom(0) starts above 65,535 and finds nothing.
  lastFound_ = static_cast<std::uint16_t>(number - 1);
  FindNext();
}

// Goes on from chunkPosition_, loading chunk after chunk. With 600 entries the chunks start at 0,
// 250 and 500; the load at 600 gets nothing and ends the scan with record_ at 600, one past the
// last entry.
void HudsonArea::FindNext() {
  for (;;) {
    ++chunkPosition_;
    if (chunkPosition_ > chunkCount_) {
      // Advances by what was read, not by 250: after a short chunk the next load begins where the
      // file ended, and so picks up entries appended since.
      chunkStart_ = static_cast<std::uint16_t>(chunkStart_ + chunkCount_);
      LoadIndexChunk(kChunkEntries);
      chunkPosition_ = 1;
    }
    if (chunkCount_ == 0) {
      notFound_ = true;
      break;
    }
    const auto entry = static_cast<std::uint16_t>(chunkPosition_);
    if (Qualifies(entry, true)) {
      lastFound_ = GetU16(chunk_, (entry - 1) * kIndexEntrySize + index_entry::kNumber);
      break;
    }
  }
  record_ = static_cast<std::uint16_t>(chunkStart_ + chunkPosition_ - 1);
}

// The mirror of FindNext, with numbers falling below lastFound_. After FindFrom(0), which leaves
// lastFound_ at 65,535 and the position past the end, it walks back to the board's last message.
void HudsonArea::FindPrevious() {
  notFound_ = false;
  for (;;) {
    --chunkPosition_;
    if (chunkPosition_ < 1) {
      if (chunkStart_ == 0) notFound_ = true;
      // Near the front only the entries before chunkStart_ are loaded, so none is seen twice: from
      // 350 the chunks start at 100 and then at 0, the last with 100 entries.
      const std::uint16_t entries = std::min(chunkStart_, kChunkEntries);
      chunkStart_ = static_cast<std::uint16_t>(chunkStart_ - entries);
      LoadIndexChunk(entries);
      chunkPosition_ = chunkCount_;
    }
    if (notFound_) break;
    // A chunk that could not be read leaves the position at 0, which is no entry; the loop then
    // goes on to the chunk before it.
    if (chunkPosition_ >= 1 && chunkPosition_ <= chunkCount_) {
      const auto entry = static_cast<std::uint16_t>(chunkPosition_);
      if (Qualifies(entry, false)) {
        lastFound_ = GetU16(chunk_, (entry - 1) * kIndexEntrySize + index_entry::kNumber);
        break;
      }
    }
  }
  record_ = static_cast<std::uint16_t>(chunkStart_ + chunkPosition_ - 1);
}

void HudsonArea::FindAddressedFirst(std::string_view name, std::string_view otherName) {
  // With a count of 0 any position lies past the chunk, so FindAddressedNext loads from record 0
  // at once.
  addressed_.count = 0;
  addressed_.start = 0;
  addressed_.position = 1;
  addressed_.found = false;
  addressed_.name = SearchName(name);
  addressed_.otherName = SearchName(otherName);
  FindAddressedNext();
}

// Looks at every board, and steps past the last match first. Each name that matches moves record_
// and the current header, even when the message turns out to be received already and the search
// goes on.
void HudsonArea::FindAddressedNext() {
  AddressedSearch& search = addressed_;
  ++search.position;
  search.found = false;
  for (;;) {
    if (search.position > search.count) {
      search.start = static_cast<std::uint16_t>(search.start + search.count);
      search.position = 1;
      std::uint16_t got = 0;
      const bool read = toIndex_.Seek(search.start) == 0 &&
                        toIndex_.Read(search.entries.data(), kToChunkEntries, got) == 0;
      search.count = read ? got : 0;
    }
    if (search.count == 0) return;
    const std::string entry = support::UpperText(
        record::GetPText(search.entries, (search.position - 1) * kToEntrySize, kNameCapacity));
    if (entry == search.name || entry == search.otherName) {
      record_ = static_cast<std::uint16_t>(search.start + search.position - 1);
      // TestReceived needs this message's header, as the to-entry holds just a name.
      ReadHeader();
      if (!TestReceived()) {
        search.found = true;
        return;
      }
    }
    ++search.position;
  }
}

// Reads through a file handle of its own, so the area's scan position stays untouched. A file that
// cannot be opened gives all zeros; a read that fails midway leaves the highs found up to there.
void HudsonArea::CollectBoardHighs(BoardHighs& highs) {
  highs.fill(0);
  support::BoundFile file;
  support::BindFile(file, dos_, FileName("MsgIdx.Bbs"));
  if (!support::OpenExistingRetry(file, kIndexEntrySize, platform::open_mode::kReadDenyNone)) {
    return;
  }
  std::vector<std::uint8_t> chunk(kChunkEntries * kIndexEntrySize);
  std::uint16_t got = 0;
  while (support::ReadBlockRetry(file, chunk.data(), kChunkEntries, got) && got > 0) {
    for (std::size_t at = 0; at < got * kIndexEntrySize; at += kIndexEntrySize) {
      const std::uint16_t number = GetU16(chunk, at + index_entry::kNumber);
      const std::uint8_t board = GetU8(chunk, at + index_entry::kBoard);
      // Entries of boards that have no counters belong to no place in `highs`.
      if (number == kDeletedNumber || !IsCountedBoard(board)) continue;
      // Board 1 has place 0. The maximum is taken because entries need not be in order: live
      // numbers 10, 12, 11 on board 3 give highs[2] = 12.
      highs[board - 1] = std::max(highs[board - 1], number);
    }
    if (got < kChunkEntries) break;
  }
  (void)file.Close();  // read only: nothing can be lost
}

}  // namespace morvane::msgarea::hudson
