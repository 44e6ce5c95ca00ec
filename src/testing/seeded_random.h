// A repeatable source of random choices for generated test input: the same seed gives the
// same bytes on every build (the engine is fully specified and no library distribution is
// used, whose results differ between standard libraries). Draw each value in a statement of its
// own: the order in which the arguments of one call are evaluated differs between compilers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace morvane::fixtures {

class SeededRandom {
 public:
  explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}

  // 0 to n - 1 (0 when n is 0).
  std::uint32_t Below(std::uint32_t n) {
    return n == 0 ? 0 : static_cast<std::uint32_t>(engine_() % n);
  }
  bool OneIn(std::uint32_t n) { return Below(n) == 0; }
  std::uint8_t Byte() { return static_cast<std::uint8_t>(engine_()); }
  std::uint16_t Word() { return static_cast<std::uint16_t>(engine_()); }
  std::uint32_t Long() { return static_cast<std::uint32_t>(engine_()); }

  template <typename T>
  const T& Pick(const std::vector<T>& choices) {
    return choices[Below(static_cast<std::uint32_t>(choices.size()))];
  }

  // `count` bytes of any value, NULs included.
  std::string Bytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(Byte());
    return bytes;
  }
  // `count` bytes from 0x01 to 0xFF: a text field with no NUL in it.
  std::string NonNulBytes(std::size_t count) {
    std::string bytes(count, '\0');
    for (char& c : bytes) c = static_cast<char>(1 + Below(255));
    return bytes;
  }
  // Changes `count` bytes of `bytes` at random places to random values.
  void Flip(std::string& bytes, std::size_t count) {
    if (bytes.empty()) return;
    for (std::size_t i = 0; i < count; ++i) {
      bytes[Below(static_cast<std::uint32_t>(bytes.size()))] = static_cast<char>(Byte());
    }
  }

 private:
  std::mt19937 engine_;
};

}  // namespace morvane::fixtures
