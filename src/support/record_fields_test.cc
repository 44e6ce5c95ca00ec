#include "support/record_fields.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace morvane::record {
namespace {

std::string Bytes8(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

TEST(RecordFieldsTest, NumbersAreLittleEndian) {
  std::string record(8, '\0');
  PutU8(BytesOf(record), 0, 0xA5);
  PutU16(BytesOf(record), 1, 0x1234);
  PutU32(BytesOf(record), 3, 0xDEADBEEF);
  EXPECT_EQ(record, Bytes8({0xA5, 0x34, 0x12, 0xEF, 0xBE, 0xAD, 0xDE, 0x00}));

  const std::string known = Bytes8({0xFF, 0x18, 0x01, 0x00, 0x00, 0x01, 0x80, 0x00});
  EXPECT_EQ(GetU8(BytesOf(known), 0), 0xFF);
  EXPECT_EQ(GetU16(BytesOf(known), 1), 280);
  EXPECT_EQ(GetU16(BytesOf(known), 5), 0x8001);  // the high byte counts as unsigned
  EXPECT_EQ(GetU32(BytesOf(known), 4), 0x00800100u);
}

TEST(RecordFieldsTest, ZeroTerminatedTexts) {
  struct Case {
    const char* text;
    std::string field;  // the 6 bytes the field holds afterwards
    const char* read;   // what reading the field gives
  };
  const Case cases[] = {
      {"", std::string(6, '\0'), ""},
      {"GEcho", std::string("GEcho\0", 6), "GEcho"},
      {"Sysop!", "Sysop!", "Sysop!"},      // fills the field: no NUL
      {"Sysop Name", "Sysop ", "Sysop "},  // clipped to the field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string record(8, '\x7F');
    PutZText(BytesOf(record), 1, 6, c.text);
    EXPECT_EQ(record, "\x7F" + c.field + "\x7F");
    EXPECT_EQ(GetZText(BytesOf(record), 1, 6), c.read);
  }
  // Bytes after the first NUL are not part of the text.
  EXPECT_EQ(GetZText(BytesOf(std::string_view("ab\0cd", 5)), 0, 5), "ab");
}

TEST(RecordFieldsTest, LengthPrefixedTexts) {
  std::string record(6, '\x7F');
  PutPText(BytesOf(record), 0, 4, "abc");
  EXPECT_EQ(record, std::string("\x03"
                                "abc\0\x7F",
                                6));
  EXPECT_EQ(GetPText(BytesOf(record), 0, 4), "abc");
  PutPText(BytesOf(record), 0, 4, "abcdefg");
  EXPECT_EQ(record, std::string("\x04"
                                "abcd\x7F",
                                6));
  // A length byte above the capacity reads as the capacity.
  EXPECT_EQ(GetPText(BytesOf(std::string_view("\x09"
                                              "wxyz")),
                     0, 4),
            "wxyz");
}

TEST(RecordFieldsTest, FieldsBeyondTheRecordThrow) {
  std::string record(4, '\0');
  EXPECT_THROW(GetU32(BytesOf(record), 1), std::out_of_range);
  EXPECT_THROW(PutU16(BytesOf(record), 3, 1), std::out_of_range);
  EXPECT_THROW(GetU8(BytesOf(record), 4), std::out_of_range);
  EXPECT_THROW(PutZText(BytesOf(record), 2, 3, "x"), std::out_of_range);
  EXPECT_THROW(GetPText(BytesOf(record), 0, 4), std::out_of_range);  // the length byte needs room
  EXPECT_THROW(GetU16(BytesOf(record), static_cast<std::size_t>(-1)), std::out_of_range);
  EXPECT_NO_THROW(PutU32(BytesOf(record), 0, 1));
  EXPECT_EQ(record, Bytes8({1, 0, 0, 0}));
}

}  // namespace
}  // namespace morvane::record
