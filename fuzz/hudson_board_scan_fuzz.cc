// The whole scan of GEcho's two Hudson boards for refused messages. The input is the two boards
// (one byte each, 0: none), a flag byte (hudson_input.h), the kill options (bit 0 duplicates,
// bit 1 security violations, bit 2 unknown areas) and the base (hudson_input.h). A base that
// cannot be opened stops the run with 2 and stays as it was; otherwise the scan counts no more
// messages than the boards hold, leaves a sound base sound and the messages of other boards
// alone, counts every message it deletes, changes nothing without a kill option, and leaves
// nothing but the five files.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "check.h"
#include "driver/hudson_board_scan.h"
#include "driver/tally.h"
#include "driver/testing/run_values.h"
#include "hudson_input.h"
#include "input_parts.h"
#include "msgarea/hudson/hudson_records.h"
#include "platform/screen/text_screen.h"
#include "scratch_drive.h"
#include "support/record_fields.h"
#include "support/run_stop.h"
#include "testing/hudson_base.h"

using namespace morvane;
using namespace morvane::msgarea::hudson;
using fuzz::HudsonInput;

namespace {

bool Scanned(std::uint8_t board, std::uint8_t first, std::uint8_t second) {
  return board != 0 && (board == first || board == second);
}

// The index entries of the boards not scanned, in record order.
std::string OtherBoards(std::string_view index, std::uint8_t first, std::uint8_t second) {
  std::string entries;
  for (std::size_t at = 0; at + kIndexEntrySize <= index.size(); at += kIndexEntrySize) {
    const std::string_view entry = index.substr(at, kIndexEntrySize);
    if (!Scanned(record::GetU8(record::BytesOf(entry), index_entry::kBoard), first, second)) {
      entries.append(entry);
    }
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t first = data[0];
  const std::uint8_t second = data[1];
  const std::uint8_t options = data[3];
  fuzz::InputParts input(data + 4, size - 4);
  const fuzz::ScratchDrive drive;
  const HudsonInput base(drive, input, data[2]);

  driver::testing::RunValues state;
  state.paths.hudsonPath = "C:\\HMB\\";
  state.options.killDuplicates = (options & 1) != 0;
  state.options.killSecurity = (options & 2) != 0;
  state.options.killUnknown = (options & 4) != 0;
  driver::TallyTable tally;
  platform::TextScreen screen;
  driver::Console console(drive.dos(), screen);
  try {
    driver::ScanHudsonBoards(console, state.options, state.counters, state.paths.hudsonPath, first,
                             second, tally);
  } catch (const RunStop& stop) {
    if (stop.exitCode != 2) {
      std::fprintf(stderr, "the scan stopped the run with exit code %d\n", stop.exitCode);
      std::abort();
    }
    FUZZ_CHECK(base.Unchanged());
    return 0;
  }

  FUZZ_CHECK(first == 0 && second == 0 ? base.Unchanged() : HudsonInput::OnlyTheBase());
  FUZZ_CHECK((first == 0 && second == 0) ||
             fixtures::BaseByteFree(HudsonInput::Path("MSGINFO.BBS")));
  if (!base.Sound()) return 0;
  if ((options & 7) == 0) FUZZ_CHECK(base.Unchanged());
  FUZZ_CHECK(fixtures::BaseFaults("HMB").empty());
  const std::string_view given = base.Given("MSGIDX.BBS");
  const std::string index = HudsonInput::Read("MSGIDX.BBS");
  FUZZ_CHECK(OtherBoards(index, first, second) == OtherBoards(given, first, second));

  std::size_t counted = 0;
  for (const driver::TallyRow& row : tally.Rows()) counted += row.count;
  // A board named twice is scanned twice.
  std::size_t live = 0;
  for (const std::uint8_t board : {first, second}) {
    if (board != 0) live += HudsonInput::LiveOnBoard(given, board);
  }
  FUZZ_CHECK(counted <= live);
  // Every message deleted is counted, once for each kill option that took it.
  std::size_t deleted = 0;
  std::set<std::uint8_t> boards = {first, second};
  boards.erase(0);
  for (const std::uint8_t board : boards) {
    deleted += HudsonInput::LiveOnBoard(given, board) - HudsonInput::LiveOnBoard(index, board);
  }
  const driver::RunCounters& counters = state.counters;
  const std::size_t killed = static_cast<std::size_t>(
      counters.duplicatesKilled + counters.securityKilled + counters.unknownKilled);
  FUZZ_CHECK(deleted <= killed && killed <= 3 * deleted);
  return 0;
}
