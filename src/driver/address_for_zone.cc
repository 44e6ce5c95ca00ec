/*
 * Searches the match table first, then the own addresses, both counted from 1.
 */
#include "driver/address_for_zone.h"

namespace morvane::driver {

int AddressForZone(const config::GEchoSetup& setup, std::uint16_t zone, std::uint16_t net) {
  for (int i = 1; i <= config::GEchoSetup::kAddressMatchEntries; ++i) {
    const config::GEchoSetup::AddressMatch entry = setup.AddressMatchEntry(i);
    if (entry.zone == zone && entry.net == net) {
      // A match ends the search even when k is out of range: 12 gives 1.
      return entry.k >= 1 && entry.k <= kOwnAddresses ? entry.k : 1;
    }
  }
  for (int k = 1; k <= kOwnAddresses; ++k) {
    if (setup.Address(k).zone == zone) return k;
  }
  return 1;
}

}  // namespace morvane::driver
