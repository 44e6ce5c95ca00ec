/*
 * Checks that TheScreen can be used before a host screen is started, that ScopedScreen redirects
 * it for the length of a block, and that HostScreenOutputs takes its choices from the environment.
 * The screen tests write through TheScreen and read cells back from memory.
 */
#include "platform/screen/screen.h"

#include <gtest/gtest.h>

#include "platform/screen/screen_host.h"
#include "platform/screen/text_screen.h"
#include "platform/testing/scoped_env.h"

namespace morvane::platform {
namespace {

TEST(TheScreen, WithNoneInPlaceItKeepsWhatIsWrittenInMemory) {
  TheScreen().ClearScreen();
  TheScreen().Write("kept");
  // PutCell counts cells from 0 while CellAt takes column and row from 1, so index 80 is column 1
  // of row 2.
  TheScreen().PutCell(80, Cell{'x', 0x0C});
  EXPECT_EQ(TheScreen().CellAt(1, 1).character, 'k');
  EXPECT_EQ(TheScreen().CellAt(1, 2).attribute, 0x0C);
  FinishScreen();  // nothing was started: nothing to finish, and nothing breaks
  FinishScreen();
  EXPECT_EQ(TheScreen().CellAt(4, 1).character, 't');
}

TEST(TheScreen, ScopedScreensNestAndRestore) {
  Screen& host = TheScreen();
  TextScreen outer;
  {
    ScopedScreen useOuter(outer);
    EXPECT_EQ(&TheScreen(), &outer);
    TextScreen inner;
    {
      ScopedScreen useInner(inner);
      TheScreen().Write("inner");
      EXPECT_EQ(&TheScreen(), &inner);
    }
    EXPECT_EQ(&TheScreen(), &outer);
    // The write went to inner alone, so outer is still blank.
    EXPECT_EQ(outer.CellAt(1, 1).character, ' ');
  }
  EXPECT_EQ(&TheScreen(), &host);
}

// What the environment chooses.
TEST(HostScreenOutputs, FollowTheEnvironment) {
  struct Case {
    const char* noColour;  // null: unset
    const char* dump;
    bool colour;
    const char* dumpPath;
  };
  // Empty variables must give the same outputs as unset ones.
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
