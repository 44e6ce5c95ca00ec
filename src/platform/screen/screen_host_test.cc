/*
 * Calls HostScreenOutputs with NO_COLOR and MORVANE_SCREEN_DUMP unset, empty and filled in, and
 * checks the colour choice and dump path it reports.
 */
#include "platform/screen/screen_host.h"

#include <gtest/gtest.h>

#include "platform/testing/scoped_env.h"

namespace morvane::platform {
namespace {

// What the environment chooses.
TEST(HostScreenOutputs, FollowTheEnvironment) {
  struct Case {
    const char* noColour;  // null: unset
    const char* dump;
    bool colour;
    const char* dumpPath;
  };
  // An empty NO_COLOR counts as unset and keeps colour on; an empty dump path means no dump.
  const Case cases[] = {
      {nullptr, nullptr, true, ""},
      {"", "", true, ""},
      {"1", "/tmp/screen.txt", false, "/tmp/screen.txt"},
  };
  for (const Case& c : cases) {
    testing::ScopedEnv noColour("NO_COLOR", c.noColour);
    testing::ScopedEnv dump("MORVANE_SCREEN_DUMP", c.dump);
    const ScreenOutputs outputs = HostScreenOutputs();
    EXPECT_FALSE(outputs.charset.empty());
    EXPECT_EQ(outputs.colour, c.colour);
    EXPECT_EQ(outputs.dumpPath, c.dumpPath);
  }
}

}  // namespace
}  // namespace morvane::platform
