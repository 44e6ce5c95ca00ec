#include "support/node_address.h"

#include <cstdint>

#include "support/strings.h"

namespace morvane {

namespace {

// The characters from 0-based `from` up to (not including) `to`; empty when `to` <= `from`.
std::string_view Between(std::string_view text, std::size_t from, std::size_t to) {
  if (to <= from || from >= text.size()) return {};
  return text.substr(from, to - from);
}

std::uint16_t Part(std::string_view text) {
  return static_cast<std::uint16_t>(support::TextToLong(text));
}

}  // namespace

std::string AddressText(const NodeAddress& address) {
  return std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
         std::to_string(address.node) + "." + std::to_string(address.point);
}

std::string KludgeAddressText(const NodeAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  if (address.point != 0) text += "." + std::to_string(address.point);
  return text;
}

NodeAddress ParseAddress(std::string_view text) {
  // Positions count from 1 and 0 means "not found", so a missing ":" makes the
  // net start at the beginning of the text and a missing "/" leaves the net empty.
  auto position = [&](char c) {
    const std::size_t p = text.find(c);
    return p == std::string_view::npos ? std::size_t{0} : p + 1;
  };
  const std::size_t colon = position(':');
  const std::size_t slash = position('/');
  const std::size_t dot = position('.');
  NodeAddress address;
  address.zone = colon > 0 ? Part(text.substr(0, colon - 1)) : 0;
  address.net = slash > 0 ? Part(Between(text, colon, slash - 1)) : 0;
  if (dot > 0) {
    address.node = Part(Between(text, slash, dot - 1));
    address.point = Part(text.substr(dot));
  } else {
    address.node = Part(text.substr(slash));
    address.point = 0;
  }
  return address;
}

}  // namespace morvane
