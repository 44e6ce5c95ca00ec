/*
 * Checks RunDos on a fake host whose drive C is a temporary directory. Calls go from RunDos to the
 * FakeHost, which records them, and on to the HostDos beneath it. FlushCounter hangs on the
 * TextScreen as its observer and counts the flushes RunDos asks for. One test covers pauses, the
 * other runs a table of lock waits and compares the whole list of lines.
 */
#include "driver/run_dos.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/dos/posix_dos.h"
#include "platform/screen/text_screen.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/temp_dir.h"

namespace morvane::driver {
namespace {

using std::chrono::milliseconds;

// Counts what the screen was asked to show.
class FlushCounter final : public platform::PageObserver {
 public:
  void RowWriting(int) override {}
  void PageScrolling() override {}
  void PageClearing() override {}
  void PageChanged() override {}
  void Flush() override { ++flushes; }
  void Finish() override {}
  void FinishFromSignal() noexcept override {}
  int flushes = 0;
};

class RunDosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen_.SetObserver(&counter_);
    fake_.SetSleepReal(false);
  }
  // The place as the lines show it: the DOS path, then the host path in brackets.
  std::string Place(const char* file) const {
    return std::string("C:\\") + file + " (" + (dir_ / file) + ")";
  }

  // The order of these members matters: host_ is built on dir_, fake_ on host_, and dos_ on fake_
  // and screen_.
  platform::testing::TempDir dir_;
  platform::HostDos host_{platform::DriveMap{{'C', dir_.path().string()}}};
  platform::testing::FakeHost fake_{host_};
  platform::TextScreen screen_;
  FlushCounter counter_;
  RunDos dos_{fake_, screen_};
};

TEST_F(RunDosTest, EveryPauseShowsTheScreenFirst) {
  dos_.Sleep(milliseconds(100));
  dos_.Sleep(milliseconds(100));
  EXPECT_EQ(counter_.flushes, 2);
  EXPECT_EQ(fake_.Sleeps(), 2);
  EXPECT_EQ(fake_.Slept(), milliseconds(200));
}

TEST_F(RunDosTest, LongLockWaitsMakeOneLinePerFile) {
  struct Wait {
    const char* file;
    int waited;
    bool gaveUp;
  };
  struct Case {
    const char* name;
    std::vector<Wait> waits;
    std::vector<std::string> lines;
  };
  // In the last case the waits for MSGINFO.BBS add up to 1100 + 15000 + 3050 = 19150 ms, cut to
  // 19.1 s. Its line comes first because it was waited for first, though OTHER.BBS was waited for
  // in between.
  const Case cases[] = {
      {"none", {}, {}},
      {"a second or less is not told", {{"MSGINFO.BBS", 1000, false}}, {}},
      {"one wait",
       {{"MSGINFO.BBS", 100, false}, {"MSGINFO.BBS", 14200, false}},
       {"morvane: waited 14.2 s for the lock on " + Place("MSGINFO.BBS") +
        ", which another program held"}},
      {"given up",
       {{"MSGINFO.BBS", 15000, true}},
       {"morvane: gave up waiting for the lock on " + Place("MSGINFO.BBS") +
        " after 15.0 s: another program held it all that time"}},
      {"several, one given up, and another file",
       {{"MSGINFO.BBS", 1100, false},
        {"OTHER.BBS", 2000, false},
        {"MSGINFO.BBS", 15000, true},
        {"MSGINFO.BBS", 3050, false}},
       {"morvane: waited 3 times for the lock on " + Place("MSGINFO.BBS") +
            ", which another program held: 19.1 s in all, the longest 15.0 s, giving up 1 of them",
        "morvane: waited 2.0 s for the lock on " + Place("OTHER.BBS") +
            ", which another program held"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new RunDos for each case, since the waits it keeps would otherwise run on into the next
    // one. The fake host is shared and goes on collecting.
    RunDos dos(fake_, screen_);
    for (const Wait& wait : c.waits) {
      dos.LockWaited(std::string("C:\\") + wait.file, milliseconds(wait.waited), wait.gaveUp);
    }
    EXPECT_EQ(dos.LockWaitLines(), c.lines);
  }
  // The cases hold 0 + 1 + 2 + 1 + 4 = 8 waits, among them the two of a second or less that make
  // no line.
  EXPECT_EQ(fake_.LockWaits().size(), 8u) << "each wait still reaches the services inside";
}

}  // namespace
}  // namespace morvane::driver
