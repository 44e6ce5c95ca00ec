// Little-endian numbers and NUL-terminated text fields placed at fixed offsets of a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace morvane::tools {

inline void PutU16(std::string& record, std::size_t offset, std::uint16_t value) {
  record.at(offset) = static_cast<char>(value & 0xFF);
  record.at(offset + 1) = static_cast<char>(value >> 8);
}

inline void PutU32(std::string& record, std::size_t offset, std::uint32_t value) {
  PutU16(record, offset, static_cast<std::uint16_t>(value & 0xFFFF));
  PutU16(record, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

// The text and its NUL must fit the field; the rest of the field is left as it is (zero).
inline void PutText(std::string& record, std::size_t offset, std::size_t width,
                    std::string_view text) {
  if (offset + width > record.size()) {
    throw std::logic_error("field lies beyond the record");
  }
  if (text.size() >= width) {
    throw std::logic_error("text too long for its field: " + std::string(text));
  }
  record.replace(offset, text.size(), text);
  record.at(offset + text.size()) = '\0';
}

}  // namespace morvane::tools
