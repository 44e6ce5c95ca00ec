// The real binary waiting for the Hudson base's lock while another process holds it: what
// the terminal and the transcript show during the wait, and the stderr line after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "driver/testing/program_run_test.h"
#include "platform/testing/lock_holder.h"
#include "testing/hudson_base.h"

namespace morvane::driver {
namespace {

using platform::testing::LockHolder;
using testing::FinishProgram;
using testing::Launch;
using testing::Outcome;
using testing::StartProgram;

// Reads `fd` into `output` until `done` holds or `timeout` has passed; whether it held.
bool ReadUntil(int fd, std::string& output, const std::function<bool(const std::string&)>& done,
               std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done(output)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return done(output);
    output.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

bool Holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class LockWaitRunTest : public testing::ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    fields_.firstBoard = 3;
    WriteSetup();
    WriteBad("1.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r");
    fixtures::HudsonBase base;
    base.Add({.board = 3, .text = fixtures::RefusedText("Duplicate", "2:280/1", "A")});
    base.Write(Base());
  }
  std::filesystem::path Base() const { return dir_.path() / "c/gecho/msgbase"; }
  Launch Prepared(bool terminal) const {
    Launch launch;
    launch.terminal = terminal;
    return ProgramRunTest::Prepared({"DUPLICATE"}, launch);
  }
  // The run started while another process holds the lock; `during` what it wrote before the
  // lock was let go, which happens once `shown` holds for it (or after 5 s), and `hold`
  // longer.
  Outcome RunWhileLocked(const Launch& launch, const std::string& shown, std::string& during,
                         std::chrono::milliseconds hold, bool& shownInTime) {
    LockHolder holder(Base() / "MSGINFO.BBS", 406);  // the base's lock byte
    EXPECT_TRUE(holder.locked());
    int fd = -1;
    const pid_t pid = StartProgram(launch, fd);
    shownInTime = ReadUntil(
        fd, during, [&](const std::string& out) { return Holds(out, shown); },
        std::chrono::seconds(5));
    std::this_thread::sleep_for(hold);
    holder.Release();
    Outcome run = FinishProgram(launch, pid, fd);
    run.output.insert(0, during);
    return run;
  }
};

TEST_F(LockWaitRunTest, TheTerminalShowsTheBannerWhileTheRunWaits) {
  std::string during;
  bool shown = false;
  const Outcome run = RunWhileLocked(Prepared(true), "Badmessage path tracker", during,
                                     std::chrono::milliseconds(1500), shown);
  EXPECT_TRUE(shown) << "the terminal got only this during the wait:\n" << during;
  EXPECT_TRUE(Holds(during, "Scanning HUDSON message base forDuplicateMessages.")) << during;
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(Holds(dir_.Read("work/MORVANE.RPT"), "   2  Duplicate message have been deleted."));
  // After the screen, one line says whose lock it waited for and how long.
  const std::string errors = dir_.Read("stderr.txt");
  const std::string info = (Base() / "MSGINFO.BBS").string();
  // At least the 1.5 s the lock was held after the banner came; more on a loaded machine.
  const std::regex line(
      "morvane: waited ([1-9][0-9]*)\\.[0-9] s for the lock on "
      "C:\\\\GECHO\\\\MSGBASE\\\\MSGINFO\\.BBS \\((.*)\\), which another "
      "program held\n");
  std::smatch told;
  ASSERT_TRUE(std::regex_match(errors, told, line)) << errors;
  EXPECT_EQ(told[2].str(), info);
}

// Ctrl-Z while the run waits: before it stops, the terminal gets its cursor and autowrap back
// (the shell's prompt must not land in a terminal that wraps nothing and shows no cursor);
// continued, the run draws its page again over whatever the shell wrote, and goes on. A run
// that the kernel does not stop (its process group is orphaned: no shell waits for it) draws
// its page again at once.
TEST_F(LockWaitRunTest, AStoppedRunGivesTheTerminalBackAndRedrawsItsPageWhenContinued) {
  constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h";
  constexpr char kRedraw[] = "\x1b[?25l\x1b[?7l\x1b[0m\x1b[H\x1b[2J";
  for (const bool job : {true, false}) {
    SCOPED_TRACE(job ? "a job that a shell started" : "an orphaned process group");
    SetUp();  // the system as it was, the duplicates in place
    LockHolder holder(Base() / "MSGINFO.BBS", 406);  // the base's lock byte
    ASSERT_TRUE(holder.locked());
    Launch launch = Prepared(true);
    launch.job = job;
    int fd = -1;
    const pid_t pid = StartProgram(launch, fd);
    ASSERT_GT(pid, 0);
    std::string output;
    ASSERT_TRUE(ReadUntil(
        fd, output, [](const std::string& out) { return Holds(out, "Badmessage path tracker"); },
        std::chrono::seconds(5)))
        << output;
    const std::size_t typed = output.size();
    ASSERT_EQ(write(fd, "\x1a", 1), 1);  // Ctrl-Z, as typed
    // The terminal given back, the shell's line when it stopped, then the page drawn again.
    const auto redrawn = [&](const std::string& out) {
      std::size_t at = out.find(kLeave, typed);
      if (at != std::string::npos && job) at = out.find("[stopped]", at);
      if (at != std::string::npos) at = out.find(kRedraw, at);
      return at != std::string::npos &&
             out.find("Badmessage path tracker", at) != std::string::npos;
    };
    EXPECT_TRUE(ReadUntil(fd, output, redrawn, std::chrono::seconds(5)))
        << "after Ctrl-Z the terminal got:\n"
        << output.substr(typed);
    holder.Release();
    const Outcome run = FinishProgram(launch, pid, fd);
    ASSERT_EQ(run.exitCode, 0) << output << run.output;
    EXPECT_TRUE(Holds(dir_.Read("work/MORVANE.RPT"), "   2  Duplicate message have been deleted."));
    EXPECT_TRUE(run.output.ends_with(kLeave)) << run.output;
  }
}

TEST_F(LockWaitRunTest, TheTranscriptHoldsTheFinishedRowsWhileTheRunWaitsAndEachOnce) {
  const Outcome unlocked = Run({"DUPLICATE"});
  ASSERT_EQ(unlocked.exitCode, 0) << unlocked.output;
  EXPECT_EQ(dir_.Read("stderr.txt"), "") << "a run that did not wait says nothing";
  SetUp();  // the same system again, the duplicates back in place
  std::string during;
  bool shown = false;
  const Outcome run =
      RunWhileLocked(Prepared(false), "Scanning HUDSON message base forDuplicateMessages.\n",
                     during, std::chrono::milliseconds(0), shown);
  EXPECT_TRUE(shown) << "the transcript got only this during the wait:\n" << during;
  EXPECT_TRUE(during.starts_with("Morvane v1.02 · Badmessage path tracker ·\n")) << during;
  // The row the run is writing when it waits (the message number) comes once, when it is done.
  EXPECT_FALSE(Holds(during, "Scanning message number")) << during;
  ASSERT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, unlocked.output);
}

}  // namespace
}  // namespace morvane::driver
