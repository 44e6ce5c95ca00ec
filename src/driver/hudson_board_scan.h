// The scan of the Hudson boards GEcho puts refused messages on: every message of a board is
// classified by the "AREA:", "TYPE:" and "FROM:" lines of its text, counted, and deleted when
// an option asks for its kind of refusal.
#pragma once

#include <cstdint>
#include <string_view>

#include "driver/console.h"
#include "driver/run_state.h"
#include "driver/tally.h"

namespace morvane::driver {

// Scans the boards `first` and then `second` of the base in `hudsonPath`, each only when it is
// not 0, with the default type "Duplicate". Deletes the kinds `options` name, counted in
// `counters`.
void ScanHudsonBoards(Console& console, const RunOptions& options, RunCounters& counters,
                      std::string_view hudsonPath, std::uint8_t first, std::uint8_t second,
                      TallyTable& tally);

// Scans the board `areaId` names ("H", three digits, the base directory). A message without a
// "TYPE:" line counts as `defaultType`. A base that cannot be opened ends the run with 2.
void ScanHudsonBoard(Console& console, const RunOptions& options, RunCounters& counters,
                     std::string_view areaId, std::string_view defaultType, TallyTable& tally);

}  // namespace morvane::driver
