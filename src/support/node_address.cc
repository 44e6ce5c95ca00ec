#include "support/node_address.h"

#include <cstdint>
#include <optional>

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

// The address as GEcho writes it, every part plain decimal digits (at most 9,
// so that each is its own number), read in one pass; nullopt for any other text.
std::optional<NodeAddress> PlainAddress(std::string_view text) {
  constexpr std::size_t kMaxDigits = 9;
  constexpr std::string_view kSeparators = ":/.";  // each once and in its place
  std::uint32_t parts[4] = {};
  std::size_t part = 0;
  std::size_t start = 0;  // where the part's digits begin
  std::uint32_t value = 0;
  for (std::size_t i = 0;; ++i) {
    const unsigned digit =
        i < text.size() ? static_cast<unsigned char>(text[i]) - unsigned{'0'} : unsigned{10};
    if (digit <= 9) {
      value = value * 10 + digit;
      continue;
    }
    if (i == start || i - start > kMaxDigits) return std::nullopt;
    parts[part] = value;
    if (i == text.size()) break;
    if (part == 3 || text[i] != kSeparators[part]) return std::nullopt;
    ++part;
    start = i + 1;
    value = 0;
  }
  if (part < 2) return std::nullopt;
  return NodeAddress{static_cast<std::uint16_t>(parts[0]), static_cast<std::uint16_t>(parts[1]),
                     static_cast<std::uint16_t>(parts[2]), static_cast<std::uint16_t>(parts[3])};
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
  if (const std::optional<NodeAddress> plain = PlainAddress(text)) return *plain;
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
