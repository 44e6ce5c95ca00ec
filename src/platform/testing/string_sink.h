// A ByteSink that keeps everything in memory, for tests of the renderers.
#pragma once

#include <cstddef>
#include <string>

#include "platform/screen/byte_sink.h"

namespace morvane::platform::testing {

class StringSink final : public ByteSink {
 public:
  void Put(const char* data, std::size_t size) noexcept override {
    text.append(data, size);
    ++puts;
  }

  std::string text;
  int puts = 0;  // how many writes the renderer made
};

}  // namespace morvane::platform::testing
