/*
 * Checks the text functions against literal results, mostly by looping over a table of inputs with
 * their expected outputs. The checks are EXPECT ones, so a failing row does not hide those after
 * it, and the table loops print the input to tell which row failed. Stamps for the date and time
 * checks are built through DosDateTime::Pack.
 */
#include "support/strings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace morvane::support {
namespace {

// One input with the result of TextToLong, where 0 stands both for a written zero and for a
// refused text.
struct NumberCase {
  std::string text;
  std::int32_t value;
};

// Texts such as "42" and "007" are settled by the quick decimal pass; signs, blanks, "$" and texts
// of ten or more characters such as "2147483647" exercise the general rule. Hexadecimal obeys the
// same signed range, so "$FFFFFFFF" is refused and does not become -1. The lowest value is written
// as -2147483647 - 1 because 2147483648 does not fit an int.
TEST(TextToLongTest, ReadsTheWholeTextAsOneNumberOrGivesZero) {
  const NumberCase cases[] = {
      {"42", 42},
      {"  42  ", 42},
      {"+42", 42},
      {"-42", -42},
      {"  -7", -7},
      {"007", 7},
      {"0", 0},
      {"-0", 0},
      {"$1F", 31},
      {"$1f", 31},
      {"-$10", -16},
      {"+$FF", 255},
      {"$7FFFFFFF", 2147483647},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-$80000000", -2147483647 - 1},
      // Out of range at either end.
      {"2147483648", 0},
      {"-2147483649", 0},
      {"$80000000", 0},
      {"$FFFFFFFF", 0},
      {"99999999999999999999", 0},
      // Nothing, or not only a number.
      {"", 0},
      {"   ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"-$", 0},
      {"42a", 0},
      {"4 2", 0},
      {"+ 42", 0},
      {"--42", 0},
      {"+-42", 0},
      {"$G", 0},
      {"$-5", 0},
      {"12$", 0},
      {"0x1F", 0},
      {"1F", 0},
      {"\t42", 0},  // only blanks are skipped
      {"42.", 0},
  };
  for (const NumberCase& c : cases) {
    EXPECT_EQ(TextToLong(c.text), c.value) << '"' << c.text << '"';
    // An expected 0 does not say whether TextToNumber should give 0 or nothing, so those rows are
    // left to the next test.
    if (c.value != 0) {
      EXPECT_EQ(TextToNumber(c.text), c.value) << '"' << c.text << '"';
    }
  }
}

TEST(TextToLongTest, TextToNumberTellsAWrittenZeroFromNoNumber) {
  // "0" and "000" take the quick pass, " -0 " and "$0" the general one; both must report a number
  // that is present.
  for (const char* zero : {"0", " -0 ", "$0", "000"}) EXPECT_EQ(TextToNumber(zero), 0) << zero;
  for (const char* none : {"", "x", "0x1F", "$80000000", "4 2", "-"}) {
    EXPECT_EQ(TextToNumber(none), std::nullopt) << none;
  }
}

TEST(TextToLongTest, SixteenBitFieldTakesTheLowBits) {
  // 65537 is 0x10001, whose low word is 1; -1 converts to 0xFFFFFFFF, so its low word is 0xFFFF.
  EXPECT_EQ(LowWord(TextToLong("65537")), 1);
  EXPECT_EQ(LowWord(TextToLong("-1")), 0xFFFF);
  EXPECT_EQ(HighWord(0x12345678u), 0x1234);
  EXPECT_EQ(LowWord(0x12345678u), 0x5678);
}

TEST(LongToTextTest, DecimalWithoutFill) {
  EXPECT_EQ(LongToText(0), "0");
  EXPECT_EQ(LongToText(406), "406");
  EXPECT_EQ(LongToText(-15), "-15");
  EXPECT_EQ(LongToText(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(TextToLong(LongToText(2147483647)), 2147483647);
}

// The lengths 254 and 255 lie on both sides of the capacity: the first still gains a backslash,
// the second does not. A "/" does not count as a backslash.
TEST(BackslashTest, AppendsOnlyWhereMissing) {
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"C:\\BAD", "C:\\BAD\\"},
      {"C:\\BAD\\", "C:\\BAD\\"},
      {"C:", "C:\\"},
      {"/", "/\\"},
      {std::string(254, 'a'), std::string(254, 'a') + "\\"},
      {std::string(255, 'a'), std::string(255, 'a')},  // no room left
  };
  for (const auto& c : cases) {
    // AddBackslash changes its argument in place, so it gets a copy and the row stays intact for
    // WithBackslash.
    std::string path = c.path;
    AddBackslash(path);
    EXPECT_EQ(path, c.expected) << c.path;
    EXPECT_EQ(WithBackslash(c.path), c.expected) << c.path;
  }
}

// A DOS stamp counts seconds in steps of two, so an odd second would not come back unchanged from
// a packed stamp.
DosDateTime Stamp(int year, int month, int day, int hour, int minute, int second) {
  return DosDateTime::Pack({year, month, day, hour, minute, second});
}

TEST(DateTimeTextTest, TwoDigitsPerPart) {
  EXPECT_EQ(DateText(Stamp(2001, 3, 5, 0, 0, 0)), "03-05-01");
  EXPECT_EQ(TimeText(Stamp(2001, 3, 5, 9, 7, 4)), "09:07:04");
  EXPECT_EQ(DateText(Stamp(1999, 12, 31, 23, 59, 58)), "12-31-99");
  EXPECT_EQ(TimeText(Stamp(1999, 12, 31, 23, 59, 58)), "23:59:58");
  EXPECT_EQ(DateText(Stamp(1980, 1, 1, 0, 0, 0)), "01-01-80");
  EXPECT_EQ(DateText(Stamp(2000, 10, 20, 0, 0, 0)), "10-20-00");
  // The century is dropped, so 2107 and 2007 both read as "07".
  EXPECT_EQ(DateText(Stamp(2107, 1, 1, 0, 0, 0)), "01-01-07");
  EXPECT_EQ(TimeText(Stamp(2000, 1, 1, 0, 0, 0)), "00:00:00");
  // The year counts from 1980, so an all-zero stamp shows 80 while its month and day stay 00.
  EXPECT_EQ(DateText(DosDateTime{}), "00-00-80");  // an empty stamp still gives eight characters
  EXPECT_EQ(TimeText(DosDateTime{}), "00:00:00");
}

TEST(WordOfTest, SplitsOnBlanksTabsAndSemicolons) {
  // The leading byte 1 is not a delimiter and stays part of the first word.
  const std::string intl = "\x01INTL 2:280/1 2:280/2";
  // The rows pin down that a run of delimiters makes no empty words, and that of two semicolons
  // only the one touching the word is returned: "a;;b" gives ";b".
  const struct {
    std::string text;
    int n;
    std::string word;
  } cases[] = {
      {intl, 1, "\x01INTL"},   {intl, 2, "2:280/1"},    {intl, 3, "2:280/2"},
      {intl, 4, ""},           {"a;b", 1, "a"},         {"a;b", 2, ";b"},
      {"a ;b", 2, ";b"},       {"a; b", 2, "b"},  // the semicolon does not directly precede b
      {"a;;b", 2, ";b"},       {"a b", 3, ""},          {";a", 1, ";a"},
      {"  \t a\tb  ", 1, "a"}, {"  \t a\tb  ", 2, "b"}, {"", 1, ""},
      {" ; ", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WordOf(c.text, c.n), c.word) << '"' << c.text << "\" word " << c.n;
  }
}

TEST(PadTest, FillsToWidthOrCuts) {
  EXPECT_EQ(PadLeft("7", '0', 2), "07");
  EXPECT_EQ(PadLeft("abcde", ' ', 3), "abc");
  EXPECT_EQ(PadLeft("abc", ' ', 3), "abc");
  EXPECT_EQ(PadLeft("", '*', 3), "***");
  EXPECT_EQ(PadLeft("abc", ' ', 0), "");
  EXPECT_EQ(PadLeft("abc", ' ', -4), "");
  // The 299 fill characters come first and the cut at 255 removes the "x"; PadRight below keeps
  // it, followed by 254 dots.
  EXPECT_EQ(PadLeft("x", '.', 300), std::string(255, '.'));
  EXPECT_EQ(PadRight("ab", '.', 4), "ab..");
  EXPECT_EQ(PadRight("abcdef", '.', 4), "abcd");
  EXPECT_EQ(PadRight("abcd", '.', 4), "abcd");
  EXPECT_EQ(PadRight("abc", ' ', 0), "");
  EXPECT_EQ(PadRight("abc", ' ', -1), "");
  EXPECT_EQ(PadRight("x", '.', 300), "x" + std::string(254, '.'));
}

TEST(UpperTextTest, OnlyAsciiLettersChange) {
  // "{" and "`" are the ASCII neighbours of "z" and "a", so they would catch a range that is one
  // too wide.
  EXPECT_EQ(UpperText("Area: tag_1 \x84z\xe9{`"), "AREA: TAG_1 \x84Z\xe9{`");
}

TEST(TrimTest, RemovesOnlyTheGivenCharacterAtTheEnds) {
  EXPECT_EQ(TrimBoth("   ", ' '), "");
  EXPECT_EQ(TrimBoth("", ' '), "");
  EXPECT_EQ(TrimBoth("  a b  ", ' '), "a b");
  // The outer tabs stop the trimming, so the blanks inside them stay.
  EXPECT_EQ(TrimBoth("\t a \t", ' '), "\t a \t");
  EXPECT_EQ(TrimLeading("xxaxx", 'x'), "axx");
  EXPECT_EQ(TrimTrailing("xxaxx", 'x'), "xxa");
  EXPECT_EQ(TrimTrailing("Morvane 1.02   ", ' '), "Morvane 1.02");
  // A text made only of the trimmed character must give an empty text, not an exception.
  EXPECT_EQ(TrimLeading("xxx", 'x'), "");
}

}  // namespace
}  // namespace morvane::support
