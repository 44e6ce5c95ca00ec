// A Hudson message base (hudson_input.h) opened and one board of it scanned as the board scan
// does it. The input is the board (one byte), a flag byte (bit 5: delete every message found,
// else every other; the rest as hudson_input.h says) and the base. A base OpenArea refuses
// stays as it was. On one it opens the board is walked up and down; then it is scanned: every
// message's text is read by characters and as lines and checked against the blocks that hold
// it, and the chosen messages are deleted (those of boards 1 to 200, which have counters).
// Afterwards the base is as sound as it was, with nothing but its five files in the drive and
// its lock free.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "hudson_input.h"
#include "input_parts.h"
#include "msgarea/hudson/hudson_area.h"
#include "msgarea/hudson/hudson_records.h"
#include "scratch_drive.h"
#include "support/record_fields.h"
#include "testing/hudson_base.h"
#include "text_reading.h"

using namespace morvane;
using namespace morvane::msgarea::hudson;

namespace {

using fuzz::HudsonInput;

constexpr std::uint8_t kDeleteAll = 0x20;

// The text of the header `header` as MSGTXT.BBS `blocks` holds it: the characters of its first
// 64 blocks, of those that lie wholly in the file.
std::string TextOf(record::ConstBytes header, std::string_view blocks) {
  const std::size_t first = record::GetU16(header, header::kFirstBlock);
  const std::size_t count =
      std::min<std::size_t>(record::GetU16(header, header::kBlocks), kMaxTextBlocks);
  std::string text;
  for (std::size_t block = first; block < first + count; ++block) {
    if ((block + 1) * kBlockSize > blocks.size()) break;
    const std::string_view bytes = blocks.substr(block * kBlockSize, kBlockSize);
    text.append(bytes.substr(1, static_cast<std::uint8_t>(bytes[0])));
  }
  return text;
}

// The number of the index entry the area's position names, which must be a live one of the
// board.
std::uint16_t FoundNumber(HudsonArea& area, std::uint8_t board, std::string_view index) {
  const std::size_t recordNumber = static_cast<std::size_t>(area.GetPosition());
  FUZZ_CHECK(recordNumber < index.size() / kIndexEntrySize);
  const record::ConstBytes entry =
      record::BytesOf(index.substr(recordNumber * kIndexEntrySize, kIndexEntrySize));
  const std::uint16_t number = record::GetU16(entry, index_entry::kNumber);
  FUZZ_CHECK(record::GetU8(entry, index_entry::kBoard) == board && number != kDeletedNumber);
  return number;
}

// Walks the board up by FindNext and from its end down by FindPrevious: the numbers rise and
// then fall, and in a sound base the way down meets the messages of the way up but the last.
void CheckWalks(HudsonArea& area, std::uint8_t board, std::string_view index, bool sound) {
  const std::size_t entries = index.size() / kIndexEntrySize;
  std::vector<std::uint16_t> up;
  for (area.FindFrom(1); area.WasFound(); area.FindNext()) {
    FUZZ_CHECK(up.size() < entries);
    up.push_back(FoundNumber(area, board, index));
    FUZZ_CHECK(up.size() == 1 || up.back() > up[up.size() - 2]);
  }
  std::vector<std::uint16_t> down;
  for (area.FindPrevious(); area.WasFound(); area.FindPrevious()) {
    FUZZ_CHECK(down.size() < entries);
    down.push_back(FoundNumber(area, board, index));
    FUZZ_CHECK(down.size() == 1 || down.back() < down[down.size() - 2]);
  }
  if (sound && !up.empty())
    FUZZ_CHECK(std::equal(down.begin(), down.end(), up.rbegin() + 1, up.rend()));
}

struct Scan {
  std::vector<std::uint16_t> deleted;  // the record numbers of the messages deleted
  std::size_t found = 0;
};

Scan ScanBoard(HudsonArea& area, std::uint8_t board, bool deleteAll, bool sound) {
  const std::string index = HudsonInput::Read("MSGIDX.BBS");
  const std::string headers = HudsonInput::Read("MSGHDR.BBS");
  const std::string blocks = HudsonInput::Read("MSGTXT.BBS");
  Scan scan;
  const std::size_t entries = index.size() / kIndexEntrySize;
  std::uint16_t last = 0;
  area.FindFrom(1);
  while (area.WasFound()) {
    FUZZ_CHECK(++scan.found <= entries);
    const std::uint16_t number = FoundNumber(area, board, index);
    FUZZ_CHECK(number > last);
    last = number;
    const std::uint16_t recordNumber = static_cast<std::uint16_t>(area.GetPosition());

    area.ReadHeader();
    FUZZ_CHECK(area.GetFromName().size() <= 35 && area.GetToName().size() <= 35);
    FUZZ_CHECK(area.GetSubject().size() <= 72);
    FUZZ_CHECK(area.GetDateText().size() <= 8 && area.GetTimeText().size() <= 5);
    const std::string text = TextOf(
        record::BytesOf(std::string_view(headers).substr(recordNumber * kHeaderSize, kHeaderSize)),
        blocks);
    fuzz::CheckChars(area, text);
    for (const std::uint16_t maxLength : {1, 79, 255}) fuzz::CheckLines(area, text, maxLength);
    if (deleteAll || scan.found % 2 == 1) {
      area.DeleteMessage();
      // A board without counters keeps its messages.
      if (sound) FUZZ_CHECK(area.TestDeleted() == IsCountedBoard(board));
      if (area.TestDeleted()) scan.deleted.push_back(recordNumber);
    }
    area.FindNext();
  }
  // Numbers rise in a sound base, so the walk meets every live message of the board.
  if (sound) FUZZ_CHECK(scan.found == HudsonInput::LiveOnBoard(index, board));
  return scan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t board = data[0];
  const std::uint8_t flags = data[1];
  fuzz::InputParts input(data + 2, size - 2);
  const fuzz::ScratchDrive drive;
  const HudsonInput base(drive, input, flags);

  char location[16];
  std::snprintf(location, sizeof location, "%03uC:\\HMB\\", unsigned{board});
  Scan scan;
  {
    HudsonArea area(drive.dos());
    area.SetLocation(location);
    if (area.OpenArea() != 0) {
      FUZZ_CHECK(base.Unchanged());
      return 0;
    }
    CheckWalks(area, board, HudsonInput::Read("MSGIDX.BBS"), base.Sound());
    scan = ScanBoard(area, board, (flags & kDeleteAll) != 0, base.Sound());
    FUZZ_CHECK(area.CloseArea() == 0);
  }

  FUZZ_CHECK(HudsonInput::OnlyTheBase());
  FUZZ_CHECK(fixtures::BaseByteFree(HudsonInput::Path("MSGINFO.BBS")));
  if (!base.Sound() && !base.AllMissing()) return 0;
  FUZZ_CHECK(fixtures::BaseFaults("HMB").empty());
  if (base.AllMissing()) return 0;
  // A sound base loses the deleted messages and nothing else.
  const std::string index = HudsonInput::Read("MSGIDX.BBS");
  const std::string headers = HudsonInput::Read("MSGHDR.BBS");
  for (const std::uint16_t recordNumber : scan.deleted) {
    FUZZ_CHECK(record::GetU16(record::BytesOf(index), recordNumber * kIndexEntrySize) ==
               kDeletedNumber);
    FUZZ_CHECK(
        (record::GetU8(record::BytesOf(headers), recordNumber * kHeaderSize + header::kMsgFlags) &
         msg_flag::kDeleted) != 0);
  }
  for (const std::string_view name : HudsonInput::kNames) {
    FUZZ_CHECK(HudsonInput::Read(name).size() == base.Given(name).size());
  }
  FUZZ_CHECK(fixtures::InfoActive(HudsonInput::Read("MSGINFO.BBS")) ==
             fixtures::InfoActive(base.Given("MSGINFO.BBS")) - scan.deleted.size());
  return 0;
}
