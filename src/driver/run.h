// One run of the program, from the prepared screen to the exit code.
#pragma once

#include <span>
#include <string_view>

namespace morvane::driver {

// Runs the program with its command-line parameters and returns the exit code.
// Ends early by throwing RunStop (support/run_stop.h) for the fatal stops.
int Run(std::span<const std::string_view> parameters);

}  // namespace morvane::driver
