// How many times the host's DOS services have read a folder to match a name:
// what tests of the lookups count to see that a spelling at hand costs no
// folder read.
#pragma once

#include <cstdint>

#include "platform/dos/posix_dos.h"

namespace morvane::platform::testing {

std::uint64_t FolderReads(const HostDos& dos);

}  // namespace morvane::platform::testing
