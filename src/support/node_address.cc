#include "support/node_address.h"

#include <charconv>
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
  constexpr std::ptrdiff_t kMaxDigits = 9;
  constexpr char kSeparators[] = ":/.";  // each once and in its place
  std::uint32_t parts[4] = {};
  const char* at = text.data();
  const char* const end = at + text.size();
  std::size_t part = 0;
  for (;; ++part) {
    const char* const start = at;
    std::uint32_t value = 0;
    for (unsigned digit;
         at != end && (digit = static_cast<unsigned char>(*at) - unsigned{'0'}) <= 9; ++at) {
      value = value * 10 + digit;
    }
    if (at == start || at - start > kMaxDigits) return std::nullopt;
    parts[part] = value;
    if (at == end) break;
    if (part == 3 || *at != kSeparators[part]) return std::nullopt;
    ++at;
  }
  if (part < 2) return std::nullopt;
  return NodeAddress{static_cast<std::uint16_t>(parts[0]), static_cast<std::uint16_t>(parts[1]),
                     static_cast<std::uint16_t>(parts[2]), static_cast<std::uint16_t>(parts[3])};
}

// zone:net/node and, with `withPoint`, ".point".
std::string Spelled(const NodeAddress& address, bool withPoint) {
  char text[4 * 6];  // four numbers of at most five digits, each after its separator
  char* const end = text + sizeof text;
  char* at = std::to_chars(text, end, address.zone).ptr;
  *at++ = ':';
  at = std::to_chars(at, end, address.net).ptr;
  *at++ = '/';
  at = std::to_chars(at, end, address.node).ptr;
  if (withPoint) {
    *at++ = '.';
    at = std::to_chars(at, end, address.point).ptr;
  }
  return std::string(text, at);
}

}  // namespace

std::string AddressText(const NodeAddress& address) { return Spelled(address, true); }

std::string KludgeAddressText(const NodeAddress& address) {
  return Spelled(address, address.point != 0);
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
