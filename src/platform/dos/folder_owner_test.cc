// Files made as root belong to the owner of their folder: every way the DOS layer makes a file,
// in a folder of another user, as the program does it for the node.
#include "platform/dos/folder_owner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/dos/posix_dos.h"
#include "platform/dos/posix_new_file.h"
#include "platform/testing/temp_dir.h"

namespace morvane::platform {
namespace {

// The node's user and group: no account needs to exist for them.
constexpr uid_t kNodeUser = 4321;
// Differs from the user's 4321, so owner and group swapped by mistake would fail the checks.
constexpr gid_t kNodeGroup = 4322;

// Uses lstat, so a symbolic link would be looked at itself. If the call fails the test has failed
// already, and the zeroed status is returned.
struct stat StatOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

class FolderOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "only root can make files for another user";
    ASSERT_EQ(chown(dir_.path().c_str(), kNodeUser, kNodeGroup), 0);
    // With mask 022 a file asked for with mode 0666 comes out as 0644, the default ExpectNodes
    // looks for.
    previousMask_ = umask(022);
  }
  void TearDown() override {
    // GoogleTest runs TearDown after a skipped SetUp too; there the mask was never replaced, and
    // restoring the initial 0 would clear the process's umask.
    if (geteuid() == 0) umask(previousMask_);
  }
  void ExpectNodes(const std::string& name, mode_t mode = 0644) {
    const struct stat status = StatOf(dir_ / name);
    EXPECT_EQ(status.st_uid, kNodeUser) << name;
    EXPECT_EQ(status.st_gid, kNodeGroup) << name;
    // 07777 drops the file type bits that st_mode also holds and keeps the permission bits.
    EXPECT_EQ(status.st_mode & 07777, mode) << name << ": the umask decides";
  }

  testing::TempDir dir_;
  // Declared after dir_ because members are built in order and drive T: needs its path.
  HostDos dos_{DriveMap{{'T', dir_.path().string()}}};
  mode_t previousMask_ = 0;
};

TEST_F(FolderOwnerTest, EveryNewFileTakesTheFoldersOwnerAndGroup) {
  struct Case {
    const char* name;
    std::function<std::string(HostDos&, const std::string&)> make;  // the file's name
  };
  const Case cases[] = {
      {"created",
       [](HostDos& dos, const std::string&) {
         std::unique_ptr<DosFile> file;
         EXPECT_EQ(dos.Create("T:\\MORVANE.RPT", file), dos_error::kNone);
         return std::string("MORVANE.RPT");
       }},
      {"created unique",
       [](HostDos& dos, const std::string&) {
         std::unique_ptr<DosFile> file;
         std::string path;
         EXPECT_EQ(dos.CreateUnique("T:\\", path, file), dos_error::kNone);
         // Drops the three characters "T:\" so that the bare name can be looked up in dir_.
         return path.substr(3);
       }},
      {"unnamed, then named",
       [](HostDos& dos, const std::string&) {
         std::unique_ptr<DosFile> file;
         EXPECT_EQ(dos.CreateUnnamed("T:", file), dos_error::kNone);
         EXPECT_EQ(file->Publish("2.msg"), dos_error::kNone);
         return std::string("2.msg");
       }},
      {"under a stand-in, then named",
       [](HostDos&, const std::string& folder) {
         std::unique_ptr<DosFile> file;
         const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
         // Goes past HostDos: the file starts under the name the lambda supplies, and its owner is
         // checked only after Publish has named it 3.msg.
         EXPECT_EQ(PosixNewFile::Create(
                       fd, false, [] { return std::string("standin"); }, file),
                   0);
         EXPECT_EQ(file->Publish("3.msg"), dos_error::kNone);
         return std::string("3.msg");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectNodes(c.make(dos_, dir_.path().string()));
  }
}

TEST_F(FolderOwnerTest, AFileThatWasThereKeepsItsOwner) {
  dir_.Write("MORVANE.RPT", "last night's report");
  // The folder belongs to 4321 and the file to 0, so a Create that also changed existing files
  // would show as 4321 below.
  ASSERT_EQ(chown((dir_ / "MORVANE.RPT").c_str(), 0, 0), 0);
  std::unique_ptr<DosFile> file;
  ASSERT_EQ(dos_.Create("T:\\MORVANE.RPT", file), dos_error::kNone);
  EXPECT_EQ(StatOf(dir_ / "MORVANE.RPT").st_uid, 0u) << "emptied, not made";
}

// A plain TEST without the fixture, as FolderOf only handles text: it needs no root and none of
// these folders has to exist.
TEST(FolderOfTest, TheFolderBeforeTheLastSlash) {
  EXPECT_EQ(FolderOf("/srv/fido/screen.txt"), "/srv/fido");
  EXPECT_EQ(FolderOf("/screen.txt"), "/");
  EXPECT_EQ(FolderOf("screen.txt"), ".");
  EXPECT_EQ(FolderOf("dumps/screen.txt"), "dumps");
}

}  // namespace
}  // namespace morvane::platform
