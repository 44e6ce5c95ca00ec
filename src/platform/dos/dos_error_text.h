// DOS error numbers in words, for the one line a stopped run prints on stderr.
#pragma once

#include <string_view>

#include "platform/dos/dos.h"

namespace morvane::platform {

// "access denied" for 5, "disk write error" for 101; "unknown error" for a
// number the DOS layer never answers.
std::string_view DosErrorText(DosError error);

}  // namespace morvane::platform
