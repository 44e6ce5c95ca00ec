// Netmails from the sysop to another node, sent from the one of the node's own
// addresses that suits the other node's zone and net.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/gecho_setup.h"
#include "driver/netmail.h"

namespace morvane::driver {

inline constexpr int kOwnAddresses = 11;

// The number, 1 to 11, of the setup's address to write from to a node of this zone and net:
// the address-match table's first entry for the zone and net, else the first address in
// the zone, else address 1. A table entry that names no address (outside 1 to 11) means
// address 1.
int AddressForZone(const config::GEchoSetup& setup, std::uint16_t zone, std::uint16_t net);

// A netmail from the setup's sysop at the address AddressForZone picks for `dest`.
Netmail NetmailToNode(const config::GEchoSetup& setup, const NodeAddress& dest, std::string toName,
                      std::string subject, std::vector<std::string> body);

}  // namespace morvane::driver
