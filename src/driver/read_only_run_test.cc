// A run that deletes nothing needs no more than read access to what it only reads: the binary
// run as a user who may read the Hudson base, the BadMessage directory and GEcho's setup but
// not change them still gives its report. A run that may delete needs write access to the base.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/testing/program_run_test.h"
#include "testing/hudson_base.h"

namespace morvane::driver {
namespace {

namespace fs = std::filesystem;
using testing::Launch;
using testing::Outcome;

constexpr const char* kSetpriv = "/usr/bin/setpriv";
constexpr uid_t kUser = 65534;  // nobody
constexpr gid_t kGroup = 65534;

// Whether a process of kUser can reach `paths` (run the program, enter the test's directory).
bool UserReaches(const std::vector<std::string>& paths) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setgid(kGroup) != 0 || setuid(kUser) != 0) _exit(1);
    for (const std::string& path : paths) {
      if (access(path.c_str(), X_OK) != 0) _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

class ReadOnlyRunTest : public testing::ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    if (geteuid() != 0) GTEST_SKIP() << "running the program as another user needs root";
    if (access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "no " << kSetpriv;
    fields_.firstBoard = 3;
    WriteSetup();
    WriteBad("1.MSG", "FROM: 2:280/1\rTYPE: Unknown area\rAREA:OS2PROG\r");
    fixtures::HudsonBase base;
    for (int n = 0; n < 2; ++n) {
      base.Add({.board = 3, .text = fixtures::RefusedText("Duplicate", "2:280/2", "FIDO.TEST")});
    }
    base.Write(dir_.path() / "c/gecho/msgbase");
    // What the run only reads stays root's, readable by all; what it writes is the user's.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      ASSERT_EQ(chmod(entry.path().c_str(), entry.is_directory() ? 0755 : 0644), 0);
    }
    for (const char* written : {"", "work", "c/gecho/gecho.log"}) {
      ASSERT_EQ(chown((dir_ / written).c_str(), kUser, kGroup), 0) << written;
    }
    for (const auto& entry : fs::directory_iterator(dir_ / "c/gecho/msgbase")) {
      base_[entry.path().filename().string()] =
          dir_.Read("c/gecho/msgbase/" + entry.path().filename().string());
    }
    const char* program = std::getenv("MORVANE_BIN");
    ASSERT_NE(program, nullptr);
    if (!UserReaches({program, dir_.path().string()})) {
      GTEST_SKIP() << "user " << kUser << " cannot reach the program or the test's directory";
    }
  }
  Outcome RunAsUser(const std::vector<std::string>& arguments) {
    Launch launch;
    launch.wrapper = {kSetpriv, "--reuid=" + std::to_string(kUser),
                      "--regid=" + std::to_string(kGroup), "--clear-groups"};
    return Run(arguments, launch);
  }
  void ExpectBaseUnchanged() const {
    for (const auto& [name, bytes] : base_) {
      EXPECT_EQ(dir_.Read("c/gecho/msgbase/" + name), bytes) << name;
    }
  }

  std::map<std::string, std::string> base_;  // the base's files as written
};

TEST_F(ReadOnlyRunTest, AUserWhoMayOnlyReadGetsTheReport) {
  const Outcome run = RunAsUser({});
  EXPECT_EQ(run.exitCode, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  const std::string report = dir_.Read("work/MORVANE.RPT");
  EXPECT_EQ(testing::CountBefore(report, "  FIDO.TEST"), 2) << report;
  EXPECT_EQ(testing::CountBefore(report, "  OS2PROG"), 1) << report;
  EXPECT_NE(Log().find("Done."), std::string::npos);
  ExpectBaseUnchanged();
  EXPECT_TRUE(dir_.Exists("c/gecho/bad/1.MSG"));
}

// Deleting is writing: without write access to the base a run that may delete cannot open it.
TEST_F(ReadOnlyRunTest, ARunThatMayDeleteNeedsWriteAccessToTheBase) {
  const Outcome run = RunAsUser({"DUPLICATE"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.errors, "morvane: cannot open the Hudson message base in C:\\GECHO\\MSGBASE\\ (" +
                            (dir_ / "c/gecho/msgbase") +
                            "): cannot open MSGIDX.BBS: no permission\n");
  ExpectBaseUnchanged();
}

}  // namespace
}  // namespace morvane::driver
