// The real binary run by root on a node whose folders belong to the node's user: every file
// the run makes (netmails, MORVANE.RPT, a new Hudson base, the screen dump, the run record)
// belongs to that user and group, as the tosser and the mailer need it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/testing/program_run_test.h"
#include "testing/hudson_base.h"
#include "testing/node_files.h"

namespace morvane::driver {
namespace {

using testing::Outcome;

constexpr uid_t kNodeUser = 4321;
constexpr gid_t kNodeGroup = 4322;

class NodeOwnerRunTest : public testing::ProgramRunTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make files for another user";
    ProgramRunTest::SetUp();
    fields_.firstBoard = 3;
    WriteSetup();
    fixtures::WriteNodeFiles(dir_.path() / "c/gecho", {{{2, 280, 1, 0}, "SECRET"}});
    std::filesystem::create_directories(dir_.path() / "c/gecho/msgbase");  // no base yet
    previousMask_ = umask(022);
  }
  void TearDown() override {
    if (geteuid() == 0) umask(previousMask_);
  }
  // Gives the node everything there is now.
  void GiveToNode() const {
    ASSERT_EQ(lchown(dir_.path().c_str(), kNodeUser, kNodeGroup), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      ASSERT_EQ(lchown(entry.path().c_str(), kNodeUser, kNodeGroup), 0) << entry.path();
    }
  }
  // What is not the node's, with its owner, group and mode.
  std::vector<std::string> NotTheNodes() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (entry.path() == dir_ / "stderr.txt") continue;  // the test's own
      struct stat status {};
      if (lstat(entry.path().c_str(), &status) != 0) continue;
      const bool directory = S_ISDIR(status.st_mode);
      if (status.st_uid != kNodeUser || status.st_gid != kNodeGroup ||
          (!directory && (status.st_mode & 07777) != 0644)) {
        found.push_back(entry.path().string() + " " + std::to_string(status.st_uid) + ":" +
                        std::to_string(status.st_gid) + " " +
                        std::to_string(status.st_mode & 07777));
      }
    }
    return found;
  }
  std::size_t Netmails() const {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path() / "c/gecho/netmail")) {
      count += entry.path().extension() == ".msg" ? 1 : 0;
    }
    return count;
  }

  mode_t previousMask_ = 0;
};

TEST_F(NodeOwnerRunTest, EveryFileARootRunMakesBelongsToTheNode) {
  struct Case {
    std::vector<std::string> options;
    std::size_t netmails;  // in the netmail folder after the run
    bool report;           // MORVANE.RPT in the current directory
  };
  const Case cases[] = {
      {{"N-SYSOP", "DISCONNECT", "NOTIFY"}, 3, false},  // notice, request and the sysop's report
      {{"DUPLICATE"}, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front());
    WriteBad("1.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r");
    WriteBad("2.MSG", "FROM: 2:280/1\rTYPE: Unknown area\rAREA:NOT.HERE\r");
    GiveToNode();
    testing::Launch launch = Prepared(c.options);
    launch.environment.push_back("MORVANE_JSON=" + (dir_ / "work/run.json"));
    const Outcome run = testing::RunProgram(launch);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Netmails(), c.netmails);
    EXPECT_EQ(dir_.Exists("work/MORVANE.RPT"), c.report);
    EXPECT_TRUE(dir_.Exists("c/gecho/msgbase/MSGINFO.BBS"));
    EXPECT_TRUE(dir_.Exists("screen.txt"));
    EXPECT_TRUE(dir_.Exists("work/run.json"));
    EXPECT_EQ(NotTheNodes(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace morvane::driver
