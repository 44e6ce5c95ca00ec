// How the run prints a FidoNet address: zone:net/node.point, the point always written.
#pragma once

#include <string>

#include "support/node_address.h"

namespace morvane::driver {

// Each number in unsigned decimal without padding: 2:280/1 with point 0 is "2:280/1.0".
std::string AddressText(const NodeAddress& address);

}  // namespace morvane::driver
