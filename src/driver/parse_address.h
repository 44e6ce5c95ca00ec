// The address GEcho writes after "FROM:" in a refused message.
#pragma once

#include <string_view>

#include "support/node_address.h"

namespace morvane::driver {

// Reads zone ":" net "/" node, optionally "." point. Each part is a number in
// text (0 when it is not wholly one) and keeps its low 16 bits.
NodeAddress ParseAddress(std::string_view text);

}  // namespace morvane::driver
