// A file in GEcho's BadMessage directory as the scan meets it. The input is the file's name
// in the directory (a length-prefixed part; any name a host folder can hold) and then its
// bytes. The scan reads its header and text, counts it, and deletes it when its refusal type
// asks for that (all three kill options are on). Beside the directory lies a refused message
// the scan must never reach.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "check.h"
#include "driver/bad_message_scan.h"
#include "driver/tally.h"
#include "driver/testing/run_values.h"
#include "input_parts.h"
#include "platform/screen/text_screen.h"
#include "scratch_drive.h"
#include "support/run_stop.h"

using namespace morvane;

namespace {

constexpr std::string_view kOutside = "1.MSG";  // C:\1.MSG, next to C:\BAD\

// What a host folder can hold as the name of a file.
bool IsHostName(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputParts input(data, size);
  const std::string_view name = input.Next();
  const std::string_view bytes = input.Rest();
  if (!IsHostName(name)) return 0;

  const fuzz::ScratchDrive drive;
  if (!drive.Exists(kOutside)) {
    drive.Write(kOutside, std::string(190, '\0') + "FROM: 2:280/1\rTYPE: Duplicate\rAREA:X\r");
  }
  drive.Empty("BAD");
  const std::string entry = "BAD/" + std::string(name);
  drive.Write(entry, bytes);

  driver::testing::RunValues state;
  state.paths.badMsgPath = "C:\\BAD\\";
  state.options.killDuplicates = true;
  state.options.killSecurity = true;
  state.options.killUnknown = true;
  driver::TallyTable tally;
  platform::TextScreen screen;
  driver::Console console(drive.dos(), screen);
  try {
    driver::ScanBadMessageDir(console, state.options, state.counters, state.paths.badMsgPath,
                              driver::kDefaultScanThreads, drive.dos().Limits(), tally);
  } catch (const RunStop& stop) {
    // A file that can be read never stops the run.
    std::fprintf(stderr, "the scan stopped the run with exit code %d\n", stop.exitCode);
    std::abort();
  }

  // The counters tell exactly what was deleted, only a counted message is deleted, and
  // nothing outside the directory is touched.
  const driver::RunCounters& counters = state.counters;
  const int killed = counters.duplicatesKilled + counters.securityKilled + counters.unknownKilled;
  FUZZ_CHECK(killed == (drive.Exists(entry) ? 0 : 1));
  FUZZ_CHECK(tally.Count() <= 1 && killed <= tally.Count());
  FUZZ_CHECK(drive.Exists(kOutside));
  return 0;
}
