// The stderr lines of a run (see Warnings in console.h), one function per
// failure they explain, each looking at the files through `dos`.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/gecho_setup.h"
#include "driver/run_outputs.h"
#include "msgarea/message_area.h"
#include "platform/dos/dos.h"

namespace morvane::driver {

// "morvane: unknown option '--dup'".
std::string UnknownOptionLine(std::string_view parameter);

// The two lines that follow a help asked for: the environment the program reads, with the values
// it finds ("morvane: environment: GE, GEcho's directory as a DOS path (now C:\GECHO);
// MORVANE_DRIVE_<L>, the host folder of DOS drive L:, one per drive (now
// MORVANE_DRIVE_C=/srv/fido/c)"), and where the rest is told ("... man morvane").
std::vector<std::string> HelpEnvironmentLines(platform::Dos& dos);

// After ReadSetup failed: which SETUP.GE was tried and why it was refused ("morvane:
// cannot open SETUP.GE as C:\GECHO\SETUP.GE (/srv/fido/c/GECHO/SETUP.GE): no such file").
std::string SetupFailureLine(platform::Dos& dos, const config::GEchoSetup& setup);

// After a node file could not be opened ("morvane: cannot open NODEFILE.GEX as ...").
std::string NodeFileFailureLine(platform::Dos& dos, const config::GEchoSetup& setup);

// "Insuffecient memory" on the screen: "morvane: not enough memory for the tally: 4096 bytes
// free, 59000 needed".
std::string NoMemoryLine(std::string_view what, std::uint64_t free, std::uint64_t needed);

// The log could not be opened for appending: no line of the run reaches it.
std::string LogFailureLine(platform::Dos& dos, std::string_view logFileName,
                           platform::DosError error);

// The directory the BadMessage scan searches, which could not be opened with `error`.
std::string BadMessageDirectoryLine(platform::Dos& dos, std::string_view directory,
                                    platform::DosError error);

// A BadMessage path without its trailing backslash that names a folder: what `pattern`, the
// path and "*.MSG", searched, and what was likely meant.
std::string BadMessagePathLine(platform::Dos& dos, std::string_view badMsgPath,
                               std::string_view pattern);

// "Error opening message base": which base, and which of its checks failed ("morvane:
// cannot open the Hudson message base in C:\GECHO\MSGBASE\ (...): MSGINFO.BBS is there
// but MSGHDR.BBS is missing"). `area` is the area whose open answered `status`.
std::string HudsonOpenFailureLine(platform::Dos& dos, const msgarea::MessageArea* area,
                                  std::string_view areaId, msgarea::Status status);

// A message an option asked to delete that stays on its board, after the delete (or the lock
// taken for it) failed on `area`, as a lost output, whose line reads "morvane: cannot delete
// message 17 on board 3 of the Hudson message base in C:\GECHO\MSGBASE\ (...): disk write
// error (DOS error 101)".
RunOutput HudsonDeletionOutput(platform::Dos& dos, msgarea::MessageArea& area,
                               std::string_view areaId);

// `line` with the count of the board's other messages that stayed as well, when there are any.
std::string WithMoreUndeleted(std::string line, int more);

}  // namespace morvane::driver
