// GEcho's log file: lines appended by the run.
#pragma once

#include <string_view>

#include "platform/dos/dos.h"

namespace morvane::driver {

// Appends "# HH:MM:SS  " and `text` to the log file `logFileName` names on
// `dos`, at the time of its clock (hours, minutes and seconds blank-padded to two
// characters). Does nothing when the name is empty or the file cannot be
// opened; the file is never created.
void LogLine(platform::Dos& dos, std::string_view logFileName, std::string_view text);

// LogLine that answers the DOS error of opening the log when it cannot be opened
// (the line is then dropped); 0 when written or when the name is empty.
[[nodiscard]] platform::DosError AppendLogLine(platform::Dos& dos, std::string_view logFileName,
                                               std::string_view text);

// Appends the run's start line (CR, "----------  ", the title, " Firing up"; no stamp).
// Answers the DOS error of opening the log when it cannot be opened: the line is
// then dropped, as every line of the run will be. 0 when written or when the name
// is empty.
[[nodiscard]] platform::DosError LogStartLine(platform::Dos& dos, std::string_view logFileName);

}  // namespace morvane::driver
