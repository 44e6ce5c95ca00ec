#include "driver/msg_id_serials.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "msgarea/kludge_text.h"

namespace morvane::driver {
namespace {

using msgarea::MsgIdKludge;

TEST(MsgIdSerialsTest, MsgIdTakesTheClockInHex) {
  EXPECT_EQ(MsgIdKludge({2, 280, 1, 0}, "", MsgIdSerials().Next({1970, 1, 1, 0, 0, 10, 0})),
            "\x01MSGID: 2:280/1 0000000a");
  EXPECT_EQ(MsgIdKludge({2, 280, 1, 3}, "", MsgIdSerials().Next({2000, 3, 1, 0, 0, 0, 0})),
            "\x01MSGID: 2:280/1.3 38bc5d80");
}

TEST(MsgIdSerialsTest, EachSerialOfARunIsAboveTheOneBefore) {
  MsgIdSerials serials;
  struct Step {
    platform::DosDate now;
    std::uint32_t serial;
  };
  const Step steps[] = {
      {{1970, 1, 1, 0, 0, 10, 0}, 10},  // the first is the clock's
      {{1970, 1, 1, 0, 0, 10, 0}, 11},  // within the same second
      {{1970, 1, 1, 0, 0, 11, 0}, 12},  // the clock has not passed the last one
      {{1970, 1, 1, 0, 0, 20, 0}, 20},  // it has
      {{1970, 1, 1, 0, 0, 5, 0}, 21},   // set back
  };
  for (const Step& step : steps) EXPECT_EQ(serials.Next(step.now), step.serial) << step.serial;
}

}  // namespace
}  // namespace morvane::driver
