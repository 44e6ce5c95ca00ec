// What a run hands its steps besides the console, gathered for a test that runs
// one step by itself.
#pragma once

#include "driver/netmail.h"
#include "driver/run_state.h"

namespace morvane::driver::testing {

struct RunValues {
  RunOptions options;
  RunCounters counters;
  RunPaths paths;
  NetmailDirectory netmails;
};

}  // namespace morvane::driver::testing
