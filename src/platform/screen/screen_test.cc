#include "platform/screen/screen.h"

#include <gtest/gtest.h>

#include "platform/screen/text_screen.h"

namespace morvane::platform {
namespace {

TEST(TheScreen, BeforeStartItKeepsWhatIsWrittenInMemory) {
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

}  // namespace
}  // namespace morvane::platform
