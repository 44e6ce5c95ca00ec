// A FidoNet address: zone, net, node and point, each a 16-bit number, and its
// texts: the one the run prints, the one of the kludge lines and the one GEcho
// writes after "FROM:".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace morvane {

struct NodeAddress {
  std::uint16_t zone = 0;
  std::uint16_t net = 0;
  std::uint16_t node = 0;
  std::uint16_t point = 0;

  friend bool operator==(const NodeAddress&, const NodeAddress&) = default;
};

// zone:net/node.point, each number in unsigned decimal without padding and the
// point always written: 2:280/1 with point 0 is "2:280/1.0".
std::string AddressText(const NodeAddress& address);

// zone:net/node, and ".point" only when the point is not 0, every number unsigned decimal:
// the form of the address kludges.
std::string KludgeAddressText(const NodeAddress& address);

// Reads zone ":" net "/" node, optionally "." point, as GEcho writes it after
// "FROM:" in a refused message. Each part is a number in text (0 when it is not
// wholly one) and keeps its low 16 bits.
NodeAddress ParseAddress(std::string_view text);

}  // namespace morvane
