/*
 * Builds the text from integer conversions alone, so no locale can add digit grouping.
 */
#include "driver/address_text.h"

namespace morvane::driver {

std::string AddressText(const NodeAddress& address) {
  return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
         std::to_string(address.node) + "." + std::to_string(address.point);
}

}  // namespace morvane::driver
