// GEcho's log file: lines appended by the run.
#pragma once

#include <string_view>

namespace morvane::driver {

// Appends "# HH:MM:SS  " and `text` to the log file `logFileName` names (hours,
// minutes and seconds blank-padded to two characters). Does nothing when the
// name is empty or the file cannot be opened; the file is never created.
void LogLine(std::string_view logFileName, std::string_view text);

// Appends the run's start line (CR, "----------  ", the title, " Firing up"; no stamp).
void LogStartLine(std::string_view logFileName);

}  // namespace morvane::driver
