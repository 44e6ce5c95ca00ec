// A FidoNet address: zone, net, node and point, each a 16-bit number.
#pragma once

#include <cstdint>

namespace morvane {

struct NodeAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;

  friend bool operator==(const NodeAddress&, const NodeAddress&) = default;
};

}  // namespace morvane
