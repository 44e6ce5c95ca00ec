// A Hudson message base (hudson_input.h) opened and one board of it scanned as the board scan
// does it. The input is the board (one byte), a flag byte (bit 5: delete every message found,
// else every other; the rest as hudson_input.h says) and the base. A base OpenArea refuses stays
// as it was; one it opens is walked by number, every message's text is read as lines, the chosen
// ones are deleted (those of boards 1 to 200, which have counters), and the base is then still
// as sound as it was, with nothing but its five files in the drive and its lock free. Before
// that the board is walked up and down without reading or deleting.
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

using namespace morvane;
using namespace morvane::msgarea::hudson;

namespace {

using fuzz::HudsonInput;

constexpr std::uint8_t kDeleteAll = 0x20;

// Lines of at most `maxLength` characters until the text ends, within a bound the 64 blocks
// of a text set.
void CheckLines(HudsonArea& area, std::uint16_t maxLength) {
  const std::size_t limit = std::min<std::size_t>(maxLength, 255);
  area.LoadText();
  std::size_t lines = 0;
  while (!area.AtTextEnd()) {
    FUZZ_CHECK(++lines <= kMaxTextBlocks * kBlockCapacity + 2);
    const std::string line = area.ReadLine(maxLength);
    FUZZ_CHECK(line.size() <= limit);
    FUZZ_CHECK(line.find_first_of("\x0D\x0A\x8D") == std::string::npos);
  }
}

// The number of the index entry the area's position names, which must be a live one of the
// board.
std::uint16_t FoundNumber(HudsonArea& area, std::uint8_t board, std::string_view index) {
  const std::size_t record = static_cast<std::size_t>(area.GetPosition());
  FUZZ_CHECK(record < index.size() / kIndexEntrySize);
  const record::ConstBytes entry =
      record::BytesOf(index.substr(record * kIndexEntrySize, kIndexEntrySize));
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

Scan ScanBoard(HudsonArea& area, std::uint8_t board, std::string_view index, bool deleteAll,
               bool sound) {
  Scan scan;
  const std::size_t entries = index.size() / kIndexEntrySize;
  std::uint16_t last = 0;
  area.FindFrom(1);
  while (area.WasFound()) {
    FUZZ_CHECK(++scan.found <= entries);
    const std::uint16_t number = FoundNumber(area, board, index);
    FUZZ_CHECK(number > last);
    last = number;
    const std::uint16_t record = static_cast<std::uint16_t>(area.GetPosition());

    area.ReadHeader();
    FUZZ_CHECK(area.GetFromName().size() <= 35 && area.GetToName().size() <= 35);
    FUZZ_CHECK(area.GetSubject().size() <= 72);
    FUZZ_CHECK(area.GetDateText().size() <= 8 && area.GetTimeText().size() <= 5);
    for (const std::uint16_t maxLength : {1, 79, 255}) CheckLines(area, maxLength);
    if (deleteAll || scan.found % 2 == 1) {
      area.DeleteMessage();
      // A board without counters keeps its messages.
      if (sound) FUZZ_CHECK(area.TestDeleted() == IsCountedBoard(board));
      if (area.TestDeleted()) scan.deleted.push_back(record);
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
    HudsonArea area;
    area.SetLocation(location);
    if (area.OpenArea() != 0) {
      FUZZ_CHECK(base.Unchanged());
      return 0;
    }
    const std::string index = HudsonInput::Read("MSGIDX.BBS");
    CheckWalks(area, board, index, base.Sound());
    scan = ScanBoard(area, board, index, (flags & kDeleteAll) != 0, base.Sound());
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
  for (const std::uint16_t record : scan.deleted) {
    FUZZ_CHECK(record::GetU16(record::BytesOf(index), record * kIndexEntrySize) == kDeletedNumber);
    FUZZ_CHECK((record::GetU8(record::BytesOf(headers), record * kHeaderSize + header::kMsgFlags) &
                msg_flag::kDeleted) != 0);
  }
  for (const std::string_view name : HudsonInput::kNames) {
    FUZZ_CHECK(HudsonInput::Read(name).size() == base.Given(name).size());
  }
  FUZZ_CHECK(fixtures::InfoActive(HudsonInput::Read("MSGINFO.BBS")) ==
             fixtures::InfoActive(base.Given("MSGINFO.BBS")) - scan.deleted.size());
  return 0;
}
