// The files of a small GEcho installation on drive C: (the host folder `driveC`): SETUP.GE,
// the node file pair, the log, and the BadMessage, netmail and Hudson directories.
#pragma once

#include <filesystem>

#include "support/node_address.h"
#include "testing/bad_message.h"

namespace morvane::fixtures {

// The node this system is, address number 1 of SETUP.GE.
inline constexpr NodeAddress kThisNode{2, 280, 5, 0};

// Writes everything but the bad messages; returns the host folder of the BadMessage directory.
std::filesystem::path WriteGEchoSystem(const std::filesystem::path& driveC);

// A few dozen hand-made bad messages, 1.MSG onwards.
void WriteSampleBadMessages(const std::filesystem::path& badDir);

}  // namespace morvane::fixtures
