/*
 * Passes on the listings count from a HostDos's paths_ member.
 */
#include "platform/testing/folder_reads.h"

namespace morvane::platform::testing {

std::uint64_t FolderReads(const HostDos& dos) { return dos.paths_.listings(); }

}  // namespace morvane::platform::testing
