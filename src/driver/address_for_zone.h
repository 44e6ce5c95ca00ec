// Which of the node's own addresses a netmail to another node is sent from.
#pragma once

#include <cstdint>

#include "config/gecho_setup.h"

namespace morvane::driver {

inline constexpr int kOwnAddresses = 11;

// The number, 1 to 11, of the setup's address to write from to a node of this zone and net:
// the address-match table's first entry for the zone and net, else the first address in
// the zone, else address 1. A table entry that names no address (outside 1 to 11) means
// address 1.
int AddressForZone(const config::GEchoSetup& setup, std::uint16_t zone, std::uint16_t net);

}  // namespace morvane::driver
