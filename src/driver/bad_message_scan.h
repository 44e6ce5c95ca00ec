// The scan of GEcho's BadMessage directory: every *.MSG file is classified by
// the "FROM:", "TYPE:" and "AREA:" lines GEcho wrote into it, counted, and
// deleted when an option asks for its kind of refusal.
#pragma once

#include <string_view>

#include "driver/run_state.h"
#include "driver/tally.h"
#include "msgarea/msg_header.h"

namespace morvane::driver {

void ScanBadMessageDir(RunState& state, TallyTable& tally);

// Reads one file: its header into `header` (zeros past a short file) and the
// three values from its text into `current`, which the caller has emptied.
void ParseBadMessage(std::string_view path, std::uint8_t (&header)[msgarea::kMsgHeaderSize],
                     CurrentMessage& current);

// Deletes the file at `path` when an option asks for the refusal type of `current`;
// at most one option acts, and its counter rises.
void KillByType(std::string_view path, const CurrentMessage& current, RunState& state);

}  // namespace morvane::driver
