// The binary deleting from a Hudson board while the tosser writes, and while its writes fail
// or it is killed at each write in turn (strace's fault injection on pwrite64, the call every
// base write is): no message being written is deleted, each message is left wholly deleted or
// wholly live, a delete that failed is not counted, and the next run that deletes leaves the
// counters those of the index.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "driver/testing/program_run_test.h"
#include "testing/hudson_base.h"

namespace morvane::driver {
namespace {

using testing::CountBefore;
using testing::Launch;
using testing::Outcome;

constexpr const char* kStrace = "/usr/bin/strace";
const std::vector<std::string> kOptions = {"DUPLICATE", "UNKNOWN"};

class HudsonFaultsRunTest : public testing::ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    fields_.firstBoard = 1;
    WriteSetup();
    for (int i = 0; i < 12; ++i) {
      const char* types[] = {"Duplicate", "Unknown area", "Security violation"};
      const std::string type = types[i % 3];
      original_.Add({.board = 1,
                     .to = "Sysop " + std::to_string(i),
                     .text = fixtures::RefusedText(type, "2:280/" + std::to_string(i + 1),
                                                   "ECHO." + std::to_string(i))});
      doomed_.push_back(i % 3 != 2);
      if (i % 4 == 0) {  // another board's duplicates stay
        original_.Add({.board = 2, .text = fixtures::RefusedText("Duplicate", "2:280/9", "X")});
        doomed_.push_back(false);
      }
    }
    original_.Add({.board = 1, .text = "TYPE: Duplicate\r", .deleted = true});
    doomed_.push_back(false);
  }
  std::filesystem::path Base() const { return dir_.path() / "c/gecho/msgbase"; }
  void Restore() const {
    std::filesystem::remove_all(Base());
    std::filesystem::remove(dir_ / "work/MORVANE.RPT");
    original_.Write(Base());
  }
  static int Deleted(const std::string& report) {
    return CountBefore(report, "  Duplicate message have been deleted.") +
           CountBefore(report, "  Messages from unknown areas have been deleted.");
  }
  // Every record is its original or, for a doomed message, deleted in header, to-entry and
  // index entry; but for at most `cutShort` records that a failed or killed delete left
  // between the two. The result is the number of doomed messages deleted by their index.
  int CheckRecords(int cutShort, const std::string& context) const {
    const std::string headers = fixtures::ReadBytes(Base() / "MSGHDR.BBS");
    const std::string to = fixtures::ReadBytes(Base() / "MSGTOIDX.BBS");
    const std::string index = fixtures::ReadBytes(Base() / "MSGIDX.BBS");
    EXPECT_EQ(fixtures::ReadBytes(Base() / "MSGTXT.BBS"), original_.text) << context;
    EXPECT_EQ(headers.size(), original_.headers.size()) << context;
    int deleted = 0;
    int between = 0;
    for (std::size_t r = 0; r < doomed_.size() && r * 187 < headers.size(); ++r) {
      const std::string header = headers.substr(r * 187, 187);
      const std::string wasHeader = original_.headers.substr(r * 187, 187);
      std::string deletedHeader = wasHeader;
      deletedHeader[24] = static_cast<char>(deletedHeader[24] | 1);
      const bool live = header == wasHeader &&
                        to.substr(r * 36, 36) == original_.toIndex.substr(r * 36, 36) &&
                        index.substr(r * 3, 3) == original_.index.substr(r * 3, 3);
      const bool gone = header == deletedHeader && to.substr(r * 36, 12) == "\x0B* Deleted *" &&
                        index.substr(r * 3, 2) == "\xFF\xFF";
      if (gone && doomed_[r]) ++deleted;
      if (live || (gone && (doomed_[r] || original_.index.substr(r * 3, 2) == "\xFF\xFF")))
        continue;
      EXPECT_TRUE(doomed_[r]) << context << ": record " << r << " changed";
      ++between;
    }
    EXPECT_LE(between, cutShort) << context;
    return deleted;
  }
  Outcome RunWith(const std::string& inject) {
    Launch launch;
    if (!inject.empty()) {
      const std::vector<std::string> strace = {kStrace,
                                               "-f",
                                               "-qq",
                                               "-o",
                                               "/dev/null",
                                               "-e",
                                               "trace=pwrite64",
                                               "-e",
                                               "inject=pwrite64:" + inject};
      launch.wrapper = strace;
      // The sanitizer build's leak check cannot work under ptrace.
      launch.environment = {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + (dir_ / "c"), "LANG=C.UTF-8",
                            "ASAN_OPTIONS=detect_leaks=0"};
    }
    return Run(kOptions, launch);
  }

  fixtures::HudsonBase original_;
  std::vector<bool> doomed_;  // per record
};

TEST_F(HudsonFaultsRunTest, EachWriteFailingOrKilledLeavesMessagesWholeAndCountersRight) {
  if (access(kStrace, X_OK) != 0) GTEST_SKIP() << "no " << kStrace;
  const int doomed = static_cast<int>(std::count(doomed_.begin(), doomed_.end(), true));
  Restore();
  const Outcome whole = RunWith("");
  ASSERT_EQ(whole.exitCode, 0) << whole.errors;
  EXPECT_EQ(Deleted(dir_.Read("work/MORVANE.RPT")), doomed);
  EXPECT_EQ(CheckRecords(0, "whole run"), doomed);
  EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{});

  const struct {
    const char* name;
    const char* fault;
    const char* from;  // "+": this write and every later one
  } faults[] = {
      {"killed at write", "signal=SIGKILL", ""},
      {"ENOSPC from write", "error=ENOSPC", "+"},
      {"EIO at write", "error=EIO", ""},
  };
  const int writes = 4 * doomed + 1;  // header, to-entry, index entry, counters per delete
  for (const auto& f : faults) {
    for (int n = 1; n <= writes; ++n) {
      const std::string context = std::string(f.name) + " " + std::to_string(n);
      Restore();
      const Outcome first = RunWith(std::string(f.fault) + ":when=" + std::to_string(n) + f.from);
      const bool killed = first.exitCode == 128 + SIGKILL;
      const int deletedFirst = CheckRecords(1, context);
      if (!killed) {
        // A message left undeleted is a lost output: the run ends with the write's DOS error.
        EXPECT_EQ(first.exitCode, deletedFirst == doomed ? 0 : 101)
            << context << ": " << first.errors;
        EXPECT_EQ(first.errors.find("morvane: cannot delete message ") != std::string::npos,
                  deletedFirst != doomed)
            << context << ": " << first.errors;
        // What the run counts is what it deleted; a write failing once is mended by the run.
        EXPECT_EQ(Deleted(dir_.Read("work/MORVANE.RPT")), deletedFirst) << context;
        if (std::string(f.from).empty()) {
          EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{}) << context;
        }
      }
      const Outcome second = RunWith("");
      ASSERT_EQ(second.exitCode, 0) << context << ": " << second.errors;
      EXPECT_EQ(Deleted(dir_.Read("work/MORVANE.RPT")), doomed - deletedFirst) << context;
      EXPECT_EQ(CheckRecords(0, context + ", then a second run"), doomed);
      EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{}) << context;
    }
  }
}

// The tosser saves "TYPE: Unknown" messages (header, to-entry, index entry, then the text)
// while the binary runs with DUPLICATE again and again: none of them is deleted.
TEST_F(HudsonFaultsRunTest, RunsThatDeleteWhileTheTosserWritesLoseNoMessage) {
  Restore();
  constexpr int kSaves = 400;
  const pid_t tosser = fork();
  if (tosser == 0) {
    for (int k = 1; k <= kSaves; ++k) {
      const fixtures::HudsonMessage message{
          .board = 1, .text = fixtures::RefusedText("Unknown area", "2:280/7", "NEW")};
      if (fixtures::SaveLikeATosser(Base(), message, std::chrono::milliseconds(1)) == 0) {
        _exit(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));  // others may take the lock
    }
    _exit(0);
  }
  ASSERT_GT(tosser, 0);
  int status = 0;
  int runs = 0;
  for (bool writing = true; writing; ++runs) {
    writing = waitpid(tosser, &status, WNOHANG) == 0;
    const Outcome run = Run({"DUPLICATE"});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_GT(runs, 1);  // at least one while the tosser wrote
  EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{});
  const std::string index = fixtures::ReadBytes(Base() / "MSGIDX.BBS");
  const std::size_t before = original_.index.size() / 3;
  ASSERT_EQ(index.size() / 3, before + kSaves);
  int lost = 0;
  for (std::size_t r = before; r < before + kSaves; ++r) {
    lost += index.compare(r * 3, 2, "\xFF\xFF") == 0;
  }
  EXPECT_EQ(lost, 0);
}

}  // namespace
}  // namespace morvane::driver
