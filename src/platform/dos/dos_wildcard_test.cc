/*
 * Runs one table of patterns and names through both ways of matching, the free function and a
 * Wildcard object built from the pattern, and expects the same answer from the two. A new matching
 * rule is covered by adding a row.
 */
#include "platform/dos/dos_wildcard.h"

#include <gtest/gtest.h>

namespace morvane::platform {
namespace {

TEST(MatchesWildcard, MatchesAsDosDoes) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // "*.*" also takes a name with no dot, while "*." takes "LASTREAD" and refuses "1.MSG". Brackets
  // are ordinary characters: "[1].MSG" does not match "1.MSG".
  const Case cases[] = {
      {"*.MSG", "123.MSG", true},
      {"*.MSG", "123.msg", true},
      {"*.msg", "123.Msg", true},
      {"*.MSG", "123.MSG.bak", false},
      {"*.MSG", "123.MS", false},
      {"*.MSG", ".x.msg", true},  // hidden entries are the search's business
      {"*.MSG", "MSG", false},
      {"*.*", "LASTREAD", true},
      {"*.*", "a.b", true},
      {"*", "a.b", true},
      {"A*.*", "abc", true},
      {"A*.*", "bc", false},
      {"*.", "LASTREAD", true},
      {"*.", "1.MSG", false},
      {"?.MSG", "1.MSG", true},
      {"?.MSG", "12.MSG", false},
      {"1??.MSG", "123.msg", true},
      {"*1*", "a1b", true},
      {"*ab*ab", "xabyab", true},
      {"*ab*ab", "xabyba", false},
      {"[1].MSG", "[1].msg", true},
      {"[1].MSG", "1.MSG", false},
      {"SETUP.GE", "setup.ge", true},
      {"", "x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
    EXPECT_EQ(Wildcard(c.pattern).Matches(c.name), c.matches)
        << "read once: " << c.pattern << " " << c.name;
  }
}

}  // namespace
}  // namespace morvane::platform
