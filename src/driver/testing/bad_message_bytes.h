// Refused messages as GEcho leaves them, for tests: the 190-byte header laid out
// by hand (not by the program's own header code), followed by the text.
#pragma once

#include <string>
#include <string_view>

namespace morvane::driver::testing {

inline std::string BadMessageBytes(std::string_view text, std::string_view from = "Joe User",
                                   std::string_view to = "All") {
  std::string bytes(190, '\0');
  bytes.replace(0, from.size(), from);
  bytes.replace(36, to.size(), to);
  bytes.replace(72, 4, "Test");
  return bytes + std::string(text);
}

}  // namespace morvane::driver::testing
