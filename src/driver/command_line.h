// The command line: option words and letters, and the help screen.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/console.h"
#include "driver/run_state.h"

namespace morvane::driver {

// Takes the parameters left to right into `options`. False when a parameter is
// not an option: the help screen is then due and nothing else runs.
[[nodiscard]] bool ParseCommandLine(std::span<const std::string_view> parameters,
                                    RunOptions& options);

// The parameters that are not options, as given, left to right.
std::vector<std::string_view> UnknownParameters(std::span<const std::string_view> parameters);

// Whether `parameter` asks for the help by a word a user means for it: HELP, ?, /?, -?, -h or
// --help, in any case. Like every word that is not an option it shows the help; unlike
// them it is no mistake.
[[nodiscard]] bool IsHelpWord(std::string_view parameter);

// The help screen, rows 6 to 18, below the banner.
void ShowHelp(Console& console);

// Whether the parameters are the one word "--version", which asks for the
// version line instead of a run.
[[nodiscard]] bool AsksForVersion(std::span<const std::string_view> parameters);

// The program's title and the version of this build, e.g. "Morvane v1.02 (build 1.02)".
std::string VersionLine();

}  // namespace morvane::driver
