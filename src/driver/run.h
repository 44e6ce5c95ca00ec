// One run of the program, from the banner to the exit code, on the DOS services
// and the screen that main chose and started.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_observer.h"
#include "driver/run_outputs.h"
#include "driver/run_state.h"
#include "platform/dos/dos.h"
#include "platform/screen/screen.h"
#include "support/run_stop.h"

namespace morvane::driver {

// What a run works on. main puts the host's services here; a test puts a
// FaultDos (fixed clock, prepared failures) and an in-memory TextScreen.
struct RunContext {
  platform::Dos& dos;
  platform::Screen& screen;
  RunObserver& observer = NoRunObserver();
};

struct RunResult {
  int exitCode = 0;
  std::optional<RunStop> stop;  // when the run ended early
  bool outOfMemory = false;     // an allocation failed (exit code 203)
  // The lines main writes to stderr once the screen is finished, before the stop
  // line, each without its line end ("morvane: unknown option '--dup'").
  std::vector<std::string> warnings;
  // Every output the run made or tried, in the order tried (RunOutputs).
  std::vector<RunOutput> outputs;
  RunCounters counters;  // as far as the run got
};

// Runs the program with its command-line parameters on the context's services,
// which every step reaches through the run's Console. Nothing is thrown:
// a stop or a failed allocation ends the run and is part of the result.
RunResult Run(const RunContext& context, std::span<const std::string_view> parameters);

// The line main writes to stderr once the screen is finished, without a line
// end: "morvane: cannot delete C:\GECHO\BAD\12.MSG: access denied (DOS error 5)"
// for a failed file operation, "morvane: out of memory"; empty for a normal end
// and for the stops the screen and the log already explain.
std::string StopLine(const RunResult& result);

}  // namespace morvane::driver
