// New files that show in their directory only once named: made through HostDos (unnamed, as
// the file systems here allow) and in the stand-in form that file systems without unnamed
// files get, which must leave nothing behind when the file ends without its name.
#include "platform/dos/posix_new_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/posix_dos.h"
#include "platform/testing/temp_dir.h"

namespace morvane::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// The two forms of a new file in one directory.
enum class Form { kUnnamed, kStandIn };

// Runs each TEST_P once per form. Make returns a new file in dir_ that has no name of its own yet,
// and WhileUnnamed tells what the directory lists meanwhile, so the tests need no branch on the
// form.
class PosixNewFileTest : public ::testing::TestWithParam<Form> {
 protected:
  std::unique_ptr<DosFile> Make() {
    std::unique_ptr<DosFile> file;
    if (GetParam() == Form::kUnnamed) {
      EXPECT_EQ(dos_.CreateUnnamed("T:", file), dos_error::kNone);
    } else {
      const int fd = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      EXPECT_EQ(PosixNewFile::Create(
                    fd, false, [this] { return "standin" + std::to_string(++drawn_); }, file),
                0);
    }
    return file;
  }
  // What a new file shows in the directory before it is named.
  std::vector<std::string> WhileUnnamed() const {
    if (GetParam() == Form::kUnnamed) return {};
    return {"standin" + std::to_string(drawn_)};
  }

  // Has to be declared before dos_, whose initializer reads its path.
  TempDir dir_;
  HostDos dos_{DriveMap{{'T', dir_.path().string()}}};
  int drawn_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Forms, PosixNewFileTest,
                         ::testing::Values(Form::kUnnamed, Form::kStandIn));

TEST_P(PosixNewFileTest, AppearsWholeUnderItsNameOnlyWhenPublished) {
  std::unique_ptr<DosFile> file = Make();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Write("whole message", 13), dos_error::kNone);
  EXPECT_EQ(dir_.Names(), WhileUnnamed());
  ASSERT_EQ(file->Publish("2.msg"), dos_error::kNone);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"2.msg"});
  EXPECT_EQ(dir_.Read("2.msg"), "whole message");
  // The first Publish set published_, which refuses a second name while the file is still open.
  EXPECT_EQ(file->Publish("3.msg"), dos_error::kInvalidFunction) << "one name only";
  ASSERT_EQ(file->Close(), dos_error::kNone);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"2.msg"});
}

TEST_P(PosixNewFileTest, LeavesNothingWhenItEndsWithoutAName) {
  {
    std::unique_ptr<DosFile> dropped = Make();
    ASSERT_EQ(dropped->Write("dropped", 7), dos_error::kNone);
  }
  std::unique_ptr<DosFile> closed = Make();
  ASSERT_EQ(closed->Write("closed", 6), dos_error::kNone);
  ASSERT_EQ(closed->Close(), dos_error::kNone);
  // Never published, so the refusal comes from the descriptor that Close gave up.
  EXPECT_EQ(closed->Publish("2.msg"), dos_error::kInvalidFunction) << "closed";
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_P(PosixNewFileTest, NeverTakesANameThatIsTaken) {
  dir_.Write("2.msg", "the other program's message");
  fs::create_directory(dir_.path() / "3.msg");
  ASSERT_EQ(mkfifo((dir_ / "4.msg").c_str(), 0644), 0);
  // The target does not exist, yet the link itself occupies the name.
  fs::create_symlink(dir_ / "nowhere", dir_.path() / "5.msg");
  dir_.Write("6.MSG", "another spelling");
  // Eight letters, above kMaxSpelledLetters, so "LastRead" is found by reading the directory,
  // while "6.msg" with its three is tried spelling by spelling.
  dir_.Write("LASTREAD", "a longer name in another spelling");
  std::vector<std::string> before = dir_.Names();

  std::unique_ptr<DosFile> file = Make();
  ASSERT_EQ(file->Write("mine", 4), dos_error::kNone);
  // One file goes through all the refusals: a failed Publish leaves it open and unnamed, so
  // "7.msg" can still succeed below.
  for (const char* taken : {"2.msg", "3.msg", "4.msg", "5.msg", "6.msg", "6.Msg", "LastRead"}) {
    EXPECT_EQ(file->Publish(taken), dos_error::kFileExists) << taken;
  }
  // Turned down by IsEntryName before the directory is touched.
  EXPECT_EQ(file->Publish("../escape"), dos_error::kFileNotFound);
  EXPECT_EQ(dir_.Read("2.msg"), "the other program's message");
  EXPECT_EQ(dir_.Read("6.MSG"), "another spelling");
  ASSERT_EQ(file->Publish("7.msg"), dos_error::kNone);
  EXPECT_EQ(dir_.Read("7.msg"), "mine");
  before.push_back("7.msg");
  // "7.msg" was appended after "LASTREAD" but sorts before it.
  std::sort(before.begin(), before.end());
  EXPECT_EQ(dir_.Names(), before);
}

TEST(HostDosCreateUnnamedTest, FindsItsFolderWithoutRegardToCaseAndTellsAMissingOne) {
  TempDir dir;
  // Puts an entry into the nested upper-case folder, which the lower-case path below has to reach.
  dir.Write("GECHO/NETMAIL/.keep", "");
  HostDos dos{DriveMap{{'T', dir.path().string()}}};
  std::unique_ptr<DosFile> file;
  EXPECT_EQ(dos.CreateUnnamed("T:\\GECHO\\NOSUCH\\", file), dos_error::kPathNotFound);
  EXPECT_EQ(file, nullptr);
  ASSERT_EQ(dos.CreateUnnamed("T:\\gecho\\netmail", file), dos_error::kNone);
  ASSERT_EQ(file->Publish("2.msg"), dos_error::kNone);
  EXPECT_TRUE(dir.Exists("GECHO/NETMAIL/2.msg"));
}

}  // namespace
}  // namespace morvane::platform
