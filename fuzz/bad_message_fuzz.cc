// A file in GEcho's BadMessage directory as the scan meets it; the input is the whole file.
// The scan reads its header and text, counts it, and deletes it when its refusal type asks
// for that (all three kill options are on).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "check.h"
#include "driver/bad_message_scan.h"
#include "driver/run_state.h"
#include "driver/tally.h"
#include "scratch_drive.h"
#include "support/run_stop.h"

using namespace morvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::ScratchDrive drive;
  drive.Write("BAD/1.MSG", {reinterpret_cast<const char*>(data), size});

  driver::RunState state;
  state.paths.badMsgPath = "C:\\BAD\\";
  state.options.killDuplicates = true;
  state.options.killSecurity = true;
  state.options.killUnknown = true;
  driver::TallyTable tally;
  try {
    driver::ScanBadMessageDir(state, tally);
  } catch (const RunStop& stop) {
    // A file that can be read never stops the run.
    std::fprintf(stderr, "the scan stopped the run with exit code %d\n", stop.exitCode);
    std::abort();
  }

  // The counters tell exactly what was deleted, and only a counted message is deleted.
  const driver::RunCounters& counters = state.counters;
  const int killed = counters.duplicatesKilled + counters.securityKilled + counters.unknownKilled;
  FUZZ_CHECK(killed == (drive.Exists("BAD/1.MSG") ? 0 : 1));
  FUZZ_CHECK(tally.Count() <= 1 && killed <= tally.Count());
  return 0;
}
