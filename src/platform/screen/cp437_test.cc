/*
 * Checks the glyph tables for UTF-8, for other charsets and for a charset name that iconv does not
 * know. Chosen codes are compared as whole byte strings, and one sweep over all 256 codes looks
 * for control bytes.
 */
#include "platform/screen/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace morvane::platform {
namespace {

// The bytes carry no terminator that can be relied on, so the length comes from `size`.
std::string Text(const Glyph& glyph) { return std::string(glyph.bytes, glyph.size); }

TEST(Cp437, ToUtf8) {
  const GlyphTable table = Cp437ToUtf8();
  const std::pair<int, const char*> cases[] = {
      {0xCD, "═"}, {0xFA, "·"}, {0xC9, "╔"}, {0xB0, "░"}, {0xE1, "ß"},
      {0x81, "ü"}, {0x41, "A"}, {0x20, " "}, {0x00, " "}, {0x01, "☺"},
      {0x1B, "←"}, {0x0D, "♪"}, {0x7F, "⌂"}, {0xFE, "■"}, {0xFF, "\u00A0"}};
  for (const auto& [code, expected] : cases) EXPECT_EQ(Text(table[code]), expected) << code;
}

TEST(Cp437, NoCellBecomesAControlByte) {
  // A file name shown on the screen must not reach the terminal as an escape sequence.
  for (const char* charset : {"UTF-8", "ISO-8859-1", "ANSI_X3.4-1968", "NO-SUCH-CHARSET"}) {
    const GlyphTable table = Cp437ToCharset(charset);
    for (int code = 0; code < 256; ++code) {
      // An empty glyph would slip through the byte loop below unchecked.
      ASSERT_GT(table[code].size, 0) << charset << " " << code;
      for (int i = 0; i < table[code].size; ++i) {
        // Unsigned, because a byte such as 0xE2 is negative in a signed char and would seem to lie
        // below 0x20.
        const auto byte = static_cast<unsigned char>(table[code].bytes[i]);
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << charset << " " << code;
      }
    }
  }
}

TEST(Cp437, ToOtherCharsets) {
  struct Case {
    const char* charset;
    int code;
    std::string expected;
  };
  // Code 0xCD, a double line, has no place in Latin-1 but comes back unchanged in CP437 itself.
  // The unknown charset keeps the ASCII colon only, and "utf8" shows that the name's case and
  // hyphen do not matter.
  const Case cases[] = {
      {"ISO-8859-1", 0xE1, "\xDF"},   {"ISO-8859-1", 0xCD, "?"},      {"ISO-8859-1", 0x41, "A"},
      {"ANSI_X3.4-1968", 0xCD, "?"},  {"ANSI_X3.4-1968", 0x7A, "z"},  {"CP437", 0xCD, "\xCD"},
      {"NO-SUCH-CHARSET", 0xFA, "?"}, {"NO-SUCH-CHARSET", 0x3A, ":"}, {"utf8", 0xFA, "·"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text(Cp437ToCharset(c.charset)[c.code]), c.expected) << c.charset << " " << c.code;
  }
}

}  // namespace
}  // namespace morvane::platform
