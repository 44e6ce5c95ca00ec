// The DOS error number for a failed host call.
#pragma once

#include "platform/dos/dos.h"

namespace morvane::platform {

// Whether the failed call read or changed the disk: an I/O error is a read
// fault (100) in the one case and a write fault (101) in the other.
enum class Transfer { kRead, kWrite };

[[nodiscard]] DosError DosErrorFromErrno(int error, Transfer transfer);

}  // namespace morvane::platform
