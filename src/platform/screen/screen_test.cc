#include "platform/screen/screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/screen/screen_host.h"
#include "platform/screen/text_screen.h"

namespace morvane::platform {
namespace {

TEST(TheScreen, WithNoneInPlaceItKeepsWhatIsWrittenInMemory) {
  TheScreen().ClearScreen();
  TheScreen().Write("kept");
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
    EXPECT_EQ(outer.CellAt(1, 1).character, ' ');
  }
  EXPECT_EQ(&TheScreen(), &host);
}

// What the environment chooses.
TEST(HostScreenOutputs, FollowTheEnvironment) {
  struct Case {
    std::optional<std::string> noColour;
    std::optional<std::string> dump;
    bool colour;
    const char* dumpPath;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, true, ""},
      {"", "", true, ""},
      {"1", "/tmp/screen.txt", false, "/tmp/screen.txt"},
  };
  for (const Case& c : cases) {
    auto set = [](const char* name, const std::optional<std::string>& value) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    };
    set("NO_COLOR", c.noColour);
    set("MORVANE_SCREEN_DUMP", c.dump);
    const ScreenOutputs outputs = HostScreenOutputs();
    EXPECT_FALSE(outputs.charset.empty());
    EXPECT_EQ(outputs.colour, c.colour);
    EXPECT_EQ(outputs.dumpPath, c.dumpPath);
  }
  unsetenv("NO_COLOR");
  unsetenv("MORVANE_SCREEN_DUMP");
}

}  // namespace
}  // namespace morvane::platform
