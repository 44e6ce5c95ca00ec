/*
 * Picks which of the setup's own addresses a netmail to another node leaves from and builds the
 * netmail around it. It only fills in the value; nothing is saved here.
 */
#include "driver/node_netmail.h"

namespace morvane::driver {

int AddressForZone(const config::GEchoSetup& setup, std::uint16_t zone, std::uint16_t net) {
  for (int i = 1; i <= config::GEchoSetup::kAddressMatchEntries; ++i) {
    const config::GEchoSetup::AddressMatch entry = setup.AddressMatchEntry(i);
    if (entry.zone == zone && entry.net == net) {
      // The first match ends the search even with k out of range: k 12 gives 1, not the zone's own
      // address.
      return entry.k >= 1 && entry.k <= kOwnAddresses ? entry.k : 1;
    }
  }
  for (int k = 1; k <= kOwnAddresses; ++k) {
    if (setup.Address(k).zone == zone) return k;
  }
  return 1;
}

Netmail NetmailToNode(const config::GEchoSetup& setup, const NodeAddress& dest, std::string toName,
                      std::string subject, std::vector<std::string> body) {
  Netmail mail;
  mail.orig = setup.Address(AddressForZone(setup, dest.zone, dest.net));
  mail.dest = dest;
  mail.fromName = setup.SysopName();
  mail.toName = std::move(toName);
  mail.subject = std::move(subject);
  mail.body = std::move(body);
  return mail;
}

}  // namespace morvane::driver
