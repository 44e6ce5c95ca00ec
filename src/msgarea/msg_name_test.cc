#include "msgarea/msg_name.h"

#include <gtest/gtest.h>

namespace morvane::msgarea {
namespace {

TEST(MessageNumberOf, ReadsTheNumberBeforeTheExtension) {
  struct Case {
    const char* name;
    std::optional<std::int32_t> number;
  };
  const Case cases[] = {
      {"1.MSG", 1},
      {"0012.MSG", 12},  // leading zeros are read away
      {"5.msg", 5},
      {"12.Msg", 12},   // the extension in any case
      {"$1F.MSG", 31},  // the number rule takes "$" and hexadecimal digits
      {"+7.MSG", 7},
      {"2147483647.MSG", 2147483647},
      {"ABC.MSG", std::nullopt},
      {"12A.MSG", std::nullopt},
      {".MSG", std::nullopt},
      {"0.MSG", std::nullopt},  // 0 means "no message"
      {"-3.MSG", std::nullopt},
      {"2147483648.MSG", std::nullopt},  // outside the signed 32-bit range reads as 0
      {"12.MSG.BAK", std::nullopt},
      {"1.2.MSG", std::nullopt},
      {"12.MS", std::nullopt},
      {"12.MSGX", std::nullopt},
      {"12", std::nullopt},  // a message under its temporary name
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageNumberOf(c.name), c.number) << c.name;
    EXPECT_EQ(IsMessageFileName(c.name), c.number.has_value()) << c.name;
  }
}

TEST(MessageFileName, IsTheDecimalNumberWithLowerCaseExtension) {
  EXPECT_EQ(MessageFileName(2), "2.msg");
  EXPECT_EQ(MessageFileName(65535), "65535.msg");
  EXPECT_EQ(MessageNumberOf(MessageFileName(123)), 123);
}

}  // namespace
}  // namespace morvane::msgarea
