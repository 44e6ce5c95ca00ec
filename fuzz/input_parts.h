// One fuzz input cut into the several texts or files a reader needs. Every part but the last
// is a 16-bit little-endian length and that many bytes (fewer where the input ends); the last
// part is whatever remains; a part of fixed size can be taken without a length. The fuzzer mutates
// lengths and contents alike.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/record_fields.h"

namespace morvane::fuzz {

class InputParts {
 public:
  InputParts(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  // The next length-prefixed part; empty once the input is used up.
  std::string_view Next() {
    if (rest_.size() < 2) return Rest();
    const std::size_t length = record::GetU16(record::BytesOf(rest_), 0);
    rest_.remove_prefix(2);
    return Take(length);
  }
  // The next `count` bytes (fewer where the input ends), without a length.
  std::string_view Take(std::size_t count) {
    const std::string_view part = rest_.substr(0, std::min(count, rest_.size()));
    rest_.remove_prefix(part.size());
    return part;
  }
  // Everything after the parts taken so far.
  std::string_view Rest() {
    const std::string_view rest = rest_;
    rest_ = {};
    return rest;
  }

 private:
  std::string_view rest_;
};

}  // namespace morvane::fuzz
