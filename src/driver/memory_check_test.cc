// The start of a run in this process: the free-memory check before anything else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/run.h"
#include "platform/screen/text_screen.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/screen_rows.h"

namespace morvane::driver {
namespace {

using platform::testing::RowText;

// Pins the limit from both sides: one byte below 59,000 the run ends with 250 and row 6 stays
// empty, at 59,000 the request for help is carried out.
TEST(MemoryCheckTest, FiftyNineThousandBytesPass) {
  struct Case {
    std::uint64_t free;
    int code;
    const char* row1;
    const char* row6;
  };
  const Case cases[] = {
      {58999, 250, "Insuffecient memory", ""},
      {59000, 0, "Morvane v1.02 \xFA Badmessage path tracker \xFA", "Usage: Morvane < options >"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    platform::testing::FaultDos dos(platform::TheDos());
    // Run gets only the parameters here, so the DOS and the screen reach it through these two
    // scoped objects. They are made anew for each case, which keeps one case's text out of the
    // next.
    platform::ScopedDos scopedDos(dos);
    platform::TextScreen screen;
    platform::ScopedScreen scopedScreen(screen);
    dos.SetFreeMemory(c.free);
    const std::vector<std::string_view> help = {"?"};
    EXPECT_EQ(driver::Run(help), c.code);
    EXPECT_EQ(RowText(screen, 1), c.row1);
    EXPECT_EQ(RowText(screen, 6), c.row6);
    EXPECT_EQ(screen.CellAt(1, 1).attribute, c.code == 250 ? 0x07 : 0x0E);
    EXPECT_TRUE(screen.CursorVisible());
  }
}

}  // namespace
}  // namespace morvane::driver
