#include "support/node_address.h"

#include <gtest/gtest.h>

namespace morvane {
namespace {

TEST(AddressText, WritesEveryPartUnsignedAndThePointAlways) {
  EXPECT_EQ(AddressText({2, 280, 1, 5}), "2:280/1.5");
  EXPECT_EQ(AddressText({2, 280, 1, 0}), "2:280/1.0");
  EXPECT_EQ(AddressText({0, 0, 0, 0}), "0:0/0.0");
  EXPECT_EQ(AddressText({65535, 32768, 40000, 65535}), "65535:32768/40000.65535");
}

TEST(ParseAddressTest, Forms) {
  struct Case {
    const char* text;
    std::uint16_t zone, net, node, point;
  };
  const Case cases[] = {
      {"2:280/1.5", 2, 280, 1, 5},
      {"2:280/1", 2, 280, 1, 0},
      {"280/1", 0, 280, 1, 0},
      {"2:280/1 x", 2, 280, 0, 0},  // the node text is not wholly a number
      {" 2:280/1 ", 2, 280, 1, 0},
      {"", 0, 0, 0, 0},
      {"garbage", 0, 0, 0, 0},
      {"2:280", 2, 0, 0, 0},          // no "/": net is empty, node is the text after nothing
      {"99999:1/1", 34463, 1, 1, 0},  // low 16 bits
      {"-1:1/1", 65535, 1, 1, 0},
      {"$FFFF:$10/$A.1", 65535, 16, 10, 1},
      {"1:2/3.4.5", 1, 2, 3, 0},  // the point text "4.5" is not a number
      {"3.1:2/3", 0, 2, 0, 0},    // the first "." comes before the "/"
      {"1:2/3.", 1, 2, 3, 0},
      {"1:2/1234567890", 1, 2, 722, 0},  // ten digits: low 16 bits of the number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const NodeAddress a = ParseAddress(c.text);
    EXPECT_EQ(a.zone, c.zone);
    EXPECT_EQ(a.net, c.net);
    EXPECT_EQ(a.node, c.node);
    EXPECT_EQ(a.point, c.point);
  }
}

}  // namespace
}  // namespace morvane
