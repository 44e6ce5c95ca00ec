/*
 * Checks address texts with and without point and domain, up to the length limit, and the fixed
 * eight-digit form of serials.
 */
#include "msgarea/kludge_text.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane::msgarea {
namespace {

TEST(KludgeTextTest, AddressTexts) {
  struct Case {
    NodeAddress address;
    std::string domain;
    std::string kludge;
    std::string msgId;
  };
  // The last case shows the cut inside a domain: "2:280/1@" takes 8 of the 24 characters, which
  // leaves 16 for "averyveryverylon".
  const Case cases[] = {
      {{2, 280, 1, 0}, "", "2:280/1", "2:280/1"},
      {{2, 280, 1, 5}, "", "2:280/1.5", "2:280/1.5"},
      {{2, 280, 1, 0}, "fidonet", "2:280/1", "2:280/1@fidonet"},
      {{0xFFFF, 0, 0, 0}, "", "65535:0/0", "65535:0/0"},
      // 23 characters of address leave room for the "@" alone.
      {{65535, 65535, 65535, 65535},
       "fidonet",
       "65535:65535/65535.65535",
       "65535:65535/65535.65535@"},
      {{2, 280, 1, 0}, "averyveryverylongdomain", "2:280/1", "2:280/1@averyveryverylon"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KludgeAddressText(c.address), c.kludge);
    EXPECT_EQ(MsgIdAddressText(c.address, c.domain), c.msgId);
  }
}

TEST(KludgeTextTest, HexText8) {
  EXPECT_EQ(HexText8(0), "00000000");
  EXPECT_EQ(HexText8(0xDEADBEEF), "deadbeef");
}

}  // namespace
}  // namespace morvane::msgarea
