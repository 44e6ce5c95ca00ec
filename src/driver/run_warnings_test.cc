// The reasons a real disk will not give on demand, through the fault seam: a file
// that is there and a plain one, refused all the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/testing/in_process_run.h"
#include "testing/setup_record.h"

namespace morvane::driver {
namespace {

using platform::testing::Operation;

TEST(RunWarningsTest, ASetupFileThatIsThereButRefusedSaysWhy) {
  struct Case {
    platform::DosError error;
    const char* reason;
  };
  const Case cases[] = {
      {platform::dos_error::kAccessDenied, "no permission"},
      {platform::dos_error::kLockViolation, "lock violation (DOS error 33)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    testing::InProcessRun run;
    run.dir().Write("c/gecho/setup.ge", fixtures::SetupBytes({}));
    run.dos().Fail(Operation::kOpen, c.error);  // the run's first open is SETUP.GE's
    const RunResult result = run.Run({});
    EXPECT_EQ(result.exitCode, 255);
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"morvane: cannot open SETUP.GE as C:\\GECHO\\SETUP.GE (" +
                                       (run.dir() / "c/gecho/setup.ge") + "): " + c.reason});
  }
}

}  // namespace
}  // namespace morvane::driver
