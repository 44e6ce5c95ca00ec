// Little-endian numbers and fixed-width texts at offsets of a record: the one
// way every file layout of the program (SETUP.GE, *.MSG headers, node files,
// the Hudson base) and every test fixture reads and writes its fields.
//
// A field that does not lie wholly inside the record is a programming error and
// throws std::out_of_range. A text longer than its field keeps its first
// characters, as every text field of the program does.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane::record {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

inline Bytes BytesOf(std::string& record) {
  return {reinterpret_cast<std::uint8_t*>(record.data()), record.size()};
}
inline ConstBytes BytesOf(std::string_view record) {
  return {reinterpret_cast<const std::uint8_t*>(record.data()), record.size()};
}

inline void CheckField(std::size_t recordSize, std::size_t at, std::size_t width) {
  if (at > recordSize || width > recordSize - at) {
    throw std::out_of_range("record field beyond the end of the record");
  }
}

inline std::uint8_t GetU8(ConstBytes r, std::size_t at) {
  CheckField(r.size(), at, 1);
  return r[at];
}
inline std::uint16_t GetU16(ConstBytes r, std::size_t at) {
  CheckField(r.size(), at, 2);
  return static_cast<std::uint16_t>(r[at] | r[at + 1] << 8);
}
inline std::uint32_t GetU32(ConstBytes r, std::size_t at) {
  CheckField(r.size(), at, 4);
  return GetU16(r, at) | static_cast<std::uint32_t>(GetU16(r, at + 2)) << 16;
}

inline void PutU8(Bytes r, std::size_t at, std::uint8_t value) {
  CheckField(r.size(), at, 1);
  r[at] = value;
}
inline void PutU16(Bytes r, std::size_t at, std::uint16_t value) {
  CheckField(r.size(), at, 2);
  r[at] = static_cast<std::uint8_t>(value);
  r[at + 1] = static_cast<std::uint8_t>(value >> 8);
}
inline void PutU32(Bytes r, std::size_t at, std::uint32_t value) {
  CheckField(r.size(), at, 4);
  PutU16(r, at, static_cast<std::uint16_t>(value));
  PutU16(r, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// A NUL-terminated text in a field of `width` bytes: the bytes before the
// first NUL, all `width` of them when the field holds none.
inline std::string_view GetZText(ConstBytes r, std::size_t at, std::size_t width) {
  CheckField(r.size(), at, width);
  const char* start = reinterpret_cast<const char*>(r.data() + at);
  return {start, static_cast<std::size_t>(std::find(start, start + width, '\0') - start)};
}
// Stores the first `width` characters of `text` and fills the rest of the field
// with NULs; a text of `width` characters or more has no NUL.
inline void PutZText(Bytes r, std::size_t at, std::size_t width, std::string_view text) {
  CheckField(r.size(), at, width);
  const std::size_t n = std::min(text.size(), width);
  std::memcpy(r.data() + at, text.data(), n);
  std::memset(r.data() + at + n, 0, width - n);
}

// A length-prefixed text of at most `capacity` characters: one length byte,
// then `capacity` bytes. A length byte above the capacity reads as the capacity.
inline std::string_view GetPText(ConstBytes r, std::size_t at, std::size_t capacity) {
  CheckField(r.size(), at, capacity + 1);
  const std::size_t n = std::min<std::size_t>(r[at], capacity);
  return {reinterpret_cast<const char*>(r.data() + at + 1), n};
}
// Stores the first `capacity` characters of `text` after their length byte and
// fills the rest of the field with NULs.
inline void PutPText(Bytes r, std::size_t at, std::size_t capacity, std::string_view text) {
  CheckField(r.size(), at, capacity + 1);
  const std::size_t n = std::min({text.size(), capacity, std::size_t{255}});
  r[at] = static_cast<std::uint8_t>(n);
  std::memcpy(r.data() + at + 1, text.data(), n);
  std::memset(r.data() + at + 1 + n, 0, capacity - n);
}

}  // namespace morvane::record
