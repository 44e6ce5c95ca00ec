// Reading the current message: its header, its text blocks, and the text character by
// character or line by line.
#include <algorithm>

#include "msgarea/hudson/hudson_area.h"
#include "msgarea/text_bytes.h"
#include "support/record_fields.h"

namespace morvane::msgarea::hudson {

using record::GetU16;
using record::GetU8;

void HudsonArea::SetPosition(std::int32_t position) {
  record_ = static_cast<std::uint16_t>(position);
}

bool HudsonArea::ReadAheadHeader(std::uint16_t record, HeaderRecord& header) {
  if (record < headerBlockStart_ || record >= headerBlockStart_ + headerBlockCount_) {
    headerBlockStart_ = record;
    headerBlockCount_ = 0;
    std::uint16_t got = 0;
    if (header_.Seek(record) == 0 &&
        header_.Read(headerBlock_.data(), kHeaderBlockRecords, got) == 0) {
      headerBlockCount_ = got;
    }
    if (headerBlockCount_ == 0) return false;
  }
  const auto at = static_cast<std::size_t>(record - headerBlockStart_) * kHeaderSize;
  std::copy_n(headerBlock_.begin() + static_cast<std::ptrdiff_t>(at), kHeaderSize, header.begin());
  return true;
}

void HudsonArea::HeaderWritten(std::int64_t record, const HeaderRecord& header) {
  if (record < headerBlockStart_ || record >= headerBlockStart_ + headerBlockCount_) return;
  const auto at = static_cast<std::size_t>(record - headerBlockStart_) * kHeaderSize;
  std::copy(header.begin(), header.end(), headerBlock_.begin() + static_cast<std::ptrdiff_t>(at));
}

void HudsonArea::DropReadAhead() {
  headerBlockCount_ = 0;
  textWindowCount_ = 0;
}

// Without the lock the header comes from the block read ahead; under it, from the file.
bool HudsonArea::ReadCurrentHeader() {
  HeaderRecord header{};
  if (locked_ || !ReadAheadHeader(record_, header)) {
    if (!ReadRecord(header_, record_, header.data())) return false;
    HeaderWritten(record_, header);
  }
  current_ = header;
  if (locked_) headerUnderLock_ = record_;
  const std::int32_t entry = record_ - chunkStart_;
  if ((GetU8(header, header::kMsgFlags) & msg_flag::kDeleted) != 0 && !notFound_ && entry >= 0 &&
      entry < chunkCount_ &&
      GetU16(chunk_, static_cast<std::size_t>(entry) * kIndexEntrySize + index_entry::kNumber) !=
          kDeletedNumber) {
    NoteCutShortDelete(record_);
  }
  return true;
}

// A header or text past the end of its file is one a writer is appending: it holds the lock
// until the message is whole, so it is read again under the lock. A record that cannot be read
// leaves the current header as it was.
void HudsonArea::ReadHeader() {
  const Status positioned = SeekFilesToRecord(record_);
  origPoint_ = 0;
  destPoint_ = 0;
  if (positioned != 0 || ReadCurrentHeader() || locked_) return;
  if (info_.Lock(kLockOffset) != 0) return;
  DropReadAhead();
  (void)ReadCurrentHeader();
  (void)info_.Unlock(kLockOffset);  // on the handle we hold: closing it releases it anyway
}

std::uint16_t HudsonArea::TextBlocks() const {
  return std::min<std::uint16_t>(GetU16(current_, header::kBlocks), kMaxTextBlocks);
}

std::uint8_t HudsonArea::BlockLength(std::uint16_t block) const {
  return textBuffer_[(block - 1) * kBlockSize];
}

// Without the lock the blocks come from the window read ahead, read again from the message's
// first block when the message does not lie wholly inside it; under the lock, from the file.
std::uint16_t HudsonArea::ReadTextBlocks() {
  const std::uint16_t blocks = TextBlocks();
  const std::int64_t first = GetU16(current_, header::kFirstBlock);
  if (blocks == 0) return 0;
  std::uint16_t got = 0;
  if (locked_) {
    if (text_.Seek(first) != 0 || text_.Read(textBuffer_.data(), blocks, got) != 0) got = 0;
    return got;
  }
  if (first < textWindowStart_ || first + blocks > textWindowStart_ + textWindowCount_) {
    textWindowStart_ = first;
    textWindowCount_ = 0;
    if (text_.Seek(first) == 0 && text_.Read(textWindow_.data(), kTextWindowBlocks, got) == 0) {
      textWindowCount_ = got;
    }
  }
  const std::int64_t inside =
      std::clamp<std::int64_t>(textWindowStart_ + textWindowCount_ - first, 0, blocks);
  const auto from =
      textWindow_.begin() + static_cast<std::ptrdiff_t>((first - textWindowStart_) *
                                                        static_cast<std::int64_t>(kBlockSize));
  std::copy_n(from, inside * static_cast<std::int64_t>(kBlockSize), textBuffer_.begin());
  return static_cast<std::uint16_t>(inside);
}

void HudsonArea::LoadText() {
  lineWrapped = false;
  std::uint16_t got = ReadTextBlocks();
  if (got < TextBlocks() && !locked_ && info_.Lock(kLockOffset) == 0) {
    DropReadAhead();  // what was read ahead is older than the writer's message
    (void)ReadCurrentHeader();
    got = ReadTextBlocks();
    (void)info_.Unlock(kLockOffset);  // on the handle we hold: closing it releases it anyway
  }
  // Blocks past the end of MSGTXT.BBS are empty, not what the buffer held for another message.
  for (std::uint16_t block = got + 1; block <= TextBlocks(); ++block) {
    textBuffer_[(block - 1) * kBlockSize] = 0;
  }
  textAt_ = {};
  endOfText_ = false;
}

void HudsonArea::Normalise(TextPosition& at) const {
  if (at.block == 0 || at.offset == 0) at = {};  // a restored position from before the text
  const std::uint16_t blocks = TextBlocks();
  while (at.block <= blocks && BlockLength(at.block) < at.offset) {
    ++at.block;
    at.offset = 1;
  }
}

bool HudsonArea::InsideText(const TextPosition& at) const {
  return at.block >= 1 && at.block <= TextBlocks();
}

char HudsonArea::ReadChar() {
  if (textAt_.block > TextBlocks()) {
    endOfText_ = true;
  } else {
    Normalise(textAt_);
    if (!InsideText(textAt_)) endOfText_ = true;
  }
  char c = 0;
  if (!endOfText_) {
    c = static_cast<char>(textBuffer_[(textAt_.block - 1) * kBlockSize + textAt_.offset]);
  }
  ++textAt_.offset;
  return c;
}

std::string HudsonArea::ReadLine(std::uint16_t maxLength) {
  const std::size_t limit = std::min<std::size_t>(maxLength, 255);
  Normalise(textAt_);
  bool eot = !InsideText(textAt_);
  if (eot) endOfText_ = true;

  bool prevWrapped = lineWrapped;
  lineWrapped = true;
  std::string line;
  std::size_t lastBlank = 0;
  TextPosition blankAt;
  bool gotCr = false;
  while (!gotCr && line.size() < limit && !eot) {
    const char c =
        static_cast<char>(textBuffer_[(textAt_.block - 1) * kBlockSize + textAt_.offset]);
    if (c == kCarriageReturn) {
      gotCr = true;
      lineWrapped = false;
    } else if (c == kSoftCarriageReturn || c == kLineFeed) {
      // not part of any line
    } else if (c == ' ') {
      if (!line.empty() || !prevWrapped) {
        line += c;
        lastBlank = line.size();
        blankAt = textAt_;
      } else {
        prevWrapped = false;  // the blank the line was wrapped at
      }
    } else {
      line += c;
    }
    ++textAt_.offset;
    Normalise(textAt_);
    eot = !InsideText(textAt_);
  }

  if (gotCr) return line;
  if (eot) {
    if (line.empty()) endOfText_ = true;
    return line;
  }
  if (lastBlank == 0) return line;  // a full line without a blank
  line.resize(lastBlank);
  textAt_ = blankAt;
  ++textAt_.offset;
  Normalise(textAt_);
  return line;
}

std::int32_t HudsonArea::GetTextPosition() {
  return static_cast<std::int32_t>(textAt_.block) * 65536 + textAt_.offset;
}

void HudsonArea::SetTextPosition(std::int32_t position) {
  textAt_.block = static_cast<std::uint16_t>(position / 65536);
  textAt_.offset = static_cast<std::uint16_t>(position % 65536);
}

}  // namespace morvane::msgarea::hudson
