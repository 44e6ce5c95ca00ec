// A Hudson message base in C:\HMB\ opened and scanned as the board scan does it. The input is
// the board (one byte), a flag byte and then the five files: MSGINFO.BBS, MSGIDX.BBS,
// MSGTOIDX.BBS and MSGHDR.BBS as length-prefixed parts, MSGTXT.BBS the rest. Flag bits 0 to 4
// leave out one file each, in that order; bit 5 deletes every message found, else every other.
// With bit 6 the files are instead made as a sound base of the messages the rest describes,
// each a board, message flags (bit 0: deleted), network flags and a length-prefixed text.
// A base OpenArea refuses stays as it was; one it opens is walked by number, every message's
// text is read as lines, the chosen ones are deleted (those of boards 1 to 200, which have
// counters), and the base is then still as sound as it was, with nothing but its five files in the
// drive and its lock free.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "check.h"
#include "input_parts.h"
#include "msgarea/hudson/hudson_area.h"
#include "msgarea/hudson/hudson_records.h"
#include "scratch_drive.h"
#include "support/record_fields.h"
#include "testing/hudson_base.h"

using namespace morvane;
using namespace morvane::msgarea::hudson;

namespace {

constexpr int kFiles = 5;
constexpr std::string_view kNames[kFiles] = {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS",
                                             "MSGHDR.BBS", "MSGTXT.BBS"};
constexpr std::uint8_t kDeleteAll = 0x20;
constexpr std::uint8_t kMadeBase = 0x40;
constexpr std::size_t kMostMessages = 400;  // enough for two index chunks

fixtures::HudsonBase MadeBase(fuzz::InputParts& input) {
  fixtures::HudsonBase base;
  for (std::size_t i = 0; i < kMostMessages; ++i) {
    const std::string_view fields = input.Take(3);
    if (fields.size() < 3) break;
    fixtures::HudsonMessage message;
    message.board = static_cast<std::uint8_t>(fields[0]);
    message.msgFlags = static_cast<std::uint8_t>(fields[1]);
    message.deleted = (message.msgFlags & msg_flag::kDeleted) != 0;
    message.netFlags = static_cast<std::uint8_t>(fields[2]);
    message.text = input.Next();
    base.Add(message);
  }
  return base;
}

std::string PathOf(std::string_view name) { return "HMB/" + std::string(name); }

// Every file and folder in the drive, as relative paths.
std::set<std::string> DriveEntries() {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    entries.insert(entry.path().lexically_relative(".").string());
  }
  return entries;
}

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
    // Entries of the board, live, in rising numbers.
    const std::size_t record = static_cast<std::size_t>(area.GetPosition());
    FUZZ_CHECK(record < entries);
    const record::ConstBytes entry =
        record::BytesOf(index.substr(record * kIndexEntrySize, kIndexEntrySize));
    const std::uint16_t number = record::GetU16(entry, index_entry::kNumber);
    FUZZ_CHECK(record::GetU8(entry, index_entry::kBoard) == board);
    FUZZ_CHECK(number != kDeletedNumber && number > last);
    last = number;

    area.ReadHeader();
    FUZZ_CHECK(area.GetFromName().size() <= 35 && area.GetToName().size() <= 35);
    FUZZ_CHECK(area.GetSubject().size() <= 72);
    FUZZ_CHECK(area.GetDateText().size() <= 8 && area.GetTimeText().size() <= 5);
    for (const std::uint16_t maxLength : {1, 79, 255}) CheckLines(area, maxLength);
    if (deleteAll || scan.found % 2 == 1) {
      area.DeleteMessage();
      // A board without counters keeps its messages.
      if (sound) FUZZ_CHECK(area.TestDeleted() == IsCountedBoard(board));
      if (area.TestDeleted()) scan.deleted.push_back(static_cast<std::uint16_t>(record));
    }
    area.FindNext();
  }
  // Numbers rise in a sound base, so the walk meets every live message of the board.
  std::size_t live = 0;
  for (std::size_t i = 0; i < entries; ++i) {
    const record::ConstBytes entry =
        record::BytesOf(index.substr(i * kIndexEntrySize, kIndexEntrySize));
    live += record::GetU8(entry, index_entry::kBoard) == board &&
            record::GetU16(entry, index_entry::kNumber) != kDeletedNumber;
  }
  if (sound) FUZZ_CHECK(scan.found == live);
  return scan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t board = data[0];
  const std::uint8_t flags = data[1];
  fuzz::InputParts input(data + 2, size - 2);
  std::string files[kFiles];
  if ((flags & kMadeBase) != 0) {
    const fixtures::HudsonBase base = MadeBase(input);
    files[0] = base.info;
    files[1] = base.index;
    files[2] = base.toIndex;
    files[3] = base.headers;
    files[4] = base.text;
  } else {
    for (int i = 0; i < kFiles - 1; ++i) files[i] = input.Next();
    files[kFiles - 1] = input.Rest();
  }

  const fuzz::ScratchDrive drive;
  drive.Empty(".");
  std::set<std::string> written = {"HMB"};
  for (int i = 0; i < kFiles; ++i) {
    if ((flags & (1 << i)) != 0) continue;
    drive.Write(PathOf(kNames[i]), files[i]);
    written.insert(PathOf(kNames[i]));
  }
  std::filesystem::create_directories("HMB");
  const bool allMissing = written.size() == 1;
  const bool sound = fixtures::BaseFaults("HMB").empty();

  char location[16];
  std::snprintf(location, sizeof location, "%03uC:\\HMB\\", unsigned{board});
  Scan scan;
  {
    HudsonArea area;
    area.SetLocation(location);
    const msgarea::Status opened = area.OpenArea();
    if (opened != 0) {
      // A refused base is left as it was.
      FUZZ_CHECK(DriveEntries() == written);
      for (int i = 0; i < kFiles; ++i) {
        if ((flags & (1 << i)) == 0) {
          FUZZ_CHECK(fixtures::ReadBytes(PathOf(kNames[i])) == files[i]);
        }
      }
      return 0;
    }
    const std::string index = fixtures::ReadBytes(PathOf("MSGIDX.BBS"));
    scan = ScanBoard(area, board, index, (flags & kDeleteAll) != 0, sound);
    FUZZ_CHECK(area.CloseArea() == 0);
  }

  std::set<std::string> five = {"HMB"};
  for (const std::string_view name : kNames) five.insert(PathOf(name));
  FUZZ_CHECK(DriveEntries() == five);
  FUZZ_CHECK(fixtures::BaseByteFree(PathOf("MSGINFO.BBS")));
  if (!sound && !allMissing) return 0;
  FUZZ_CHECK(fixtures::BaseFaults("HMB").empty());
  // A sound base loses the deleted messages and nothing else.
  const std::string index = fixtures::ReadBytes(PathOf("MSGIDX.BBS"));
  const std::string headers = fixtures::ReadBytes(PathOf("MSGHDR.BBS"));
  for (const std::uint16_t record : scan.deleted) {
    FUZZ_CHECK(record::GetU16(record::BytesOf(index), record * kIndexEntrySize) == kDeletedNumber);
    FUZZ_CHECK((record::GetU8(record::BytesOf(headers), record * kHeaderSize + header::kMsgFlags) &
                msg_flag::kDeleted) != 0);
  }
  for (int i = 0; i < kFiles && !allMissing; ++i) {
    FUZZ_CHECK(fixtures::ReadBytes(PathOf(kNames[i])).size() == files[i].size());
  }
  const std::string info = fixtures::ReadBytes(PathOf("MSGINFO.BBS"));
  FUZZ_CHECK(allMissing ||
             fixtures::InfoActive(info) == fixtures::InfoActive(files[0]) - scan.deleted.size());
  return 0;
}
