// The refused mail of a corrupted GEcho system (see corrupt_system.h): the BadMessage
// directory's files and a Hudson base, each broken in one of many ways.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/node_address.h"
#include "testing/seeded_random.h"

namespace morvane::fixtures {

// The nodes the generated mail comes from; the node files list most of them.
const std::vector<NodeAddress>& CorruptSenders();

// Fills `badDir` (which exists) with bad messages; `outside` is a folder a link may point
// into. Returns a line naming what was written.
std::string WriteCorruptBadMessages(SeededRandom& random, const std::filesystem::path& badDir,
                                    const std::filesystem::path& outside);

struct CorruptBase {
  std::string description;  // a line naming what was written
  bool consistent = false;  // the base was written and breaks none of its rules
};

// Writes a Hudson base into `baseDir` (or leaves it out), with messages on `boards` and others.
CorruptBase WriteCorruptHudsonBase(SeededRandom& random, const std::filesystem::path& baseDir,
                                   const std::vector<std::uint8_t>& boards);

}  // namespace morvane::fixtures
