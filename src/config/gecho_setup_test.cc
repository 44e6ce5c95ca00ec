/*
 * Checks how GE and the bytes of SETUP.GE decide the error code, the console colour, the system
 * directory and the decoded fields. A typical test writes a record into a temporary directory,
 * points GE at it and only then calls ReadSetup on a new setup. DOS calls enter at the fault layer
 * and pass through the fake host to the real files, so a test can set the environment, count calls
 * or make one fail.
 */
#include "config/gecho_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/dos/posix_dos.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/temp_dir.h"
#include "support/run_stop.h"
#include "testing/setup_record.h"

namespace morvane::config {
namespace {

using fixtures::SetupBytes;
using fixtures::SetupFields;
using platform::testing::FaultDos;
using platform::testing::TempDir;

// Each DOS layer is built from the one declared before it, so host_, fake_ and dos_ must keep this
// order. The setup under test gets dos_, the outermost.
class GEchoSetupTest : public ::testing::Test {
 protected:
  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  platform::testing::FakeHost fake_{host_};
  FaultDos dos_{fake_};
  TempDir dir_;
};

struct FileCase {
  const char* name;
  std::size_t size;
  std::uint16_t revision;
  std::int16_t code;
  const char* message;
};

TEST_F(GEchoSetupTest, SizeAndRevisionDecideTheError) {
  // The short files are given revision 2, so their size alone must fail them. 9000 bytes pass
  // because the read asks for 5067 and ignores the rest.
  const FileCase cases[] = {
      {"exact record", 5067, 2, 0, ""},
      {"one byte short", 5066, 2, 255, "Error reading SETUP.GE"},
      {"empty file", 0, 2, 255, "Error reading SETUP.GE"},
      {"revision 3", 5067, 3, 255, "System file revision level mismatch"},
      {"longer file", 9000, 2, 0, ""},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetupFields fields;
    fields.size = c.size;
    fields.revision = c.revision;
    fields.badMsgPath = "C:\\GECHO\\BAD\\";
    dir_.Write("SETUP.GE", SetupBytes(fields));
    fake_.SetEnv("GE", dir_.path().string());
    GEchoSetup setup(dos_);
    setup.ReadSetup();
    EXPECT_EQ(setup.ErrorCode(), c.code);
    EXPECT_EQ(setup.ErrorMessage().str(), c.message);
    if (c.code == 0) {
      EXPECT_EQ(setup.BadMsgPath(), "C:\\GECHO\\BAD\\");
    }
  }
}

TEST_F(GEchoSetupTest, MissingFileCannotBeOpened) {
  // The directory exists but holds no SETUP.GE. A failed open leaves an error code for the caller,
  // unlike a failed read, which stops the run.
  fake_.SetEnv("GE", dir_.path().string());
  GEchoSetup setup(dos_);
  setup.ReadSetup();
  EXPECT_EQ(setup.ErrorCode(), 255);
  EXPECT_EQ(setup.ErrorMessage().str(), "Unable to open SETUP.GE");
}

TEST_F(GEchoSetupTest, ReadOnlySetupIsRead) {
  dir_.Write("SETUP.GE", SetupBytes({}));
  ASSERT_EQ(chmod((dir_ / "SETUP.GE").c_str(), 0444), 0);
  fake_.SetEnv("GE", dir_.path().string());
  GEchoSetup setup(dos_);
  setup.ReadSetup();
  EXPECT_EQ(setup.ErrorCode(), 0);
  // The open mode alone does not prove that the file is left as it was, so the writes are counted
  // too.
  EXPECT_EQ(dos_.Calls(platform::testing::Operation::kWrite), 0);
}

TEST_F(GEchoSetupTest, UnsetGeLooksInTheCurrentDirectory) {
  // The lower-case name also shows that SETUP.GE is found whatever its case on the host.
  dir_.Write("setup.ge", SetupBytes({}));
  platform::testing::ScopedCurrentDir here(dir_.path());
  // Without GE no backslash is added: the name stays SETUP.GE, relative to the current directory,
  // instead of becoming \SETUP.GE in the root.
  fake_.SetEnv("GE", std::nullopt);
  GEchoSetup setup(dos_);
  setup.ReadSetup();
  EXPECT_EQ(setup.ErrorCode(), 0);
  EXPECT_EQ(setup.SystemPath().str(), "");
  EXPECT_EQ(setup.ConsoleColour(), 3);
}

TEST_F(GEchoSetupTest, ColourNumberAfterTheDirectory) {
  struct Case {
    std::string suffix;
    std::int16_t colour;
  };
  // No blank keeps the default 3, while a blank followed by nothing or by letters gives 0. "$1F"
  // is hexadecimal, 16 + 15 = 31, and blanks around the 7 do not count.
  const Case cases[] = {{"", 3}, {" 14", 14}, {" ", 0}, {" abc", 0}, {" $1F", 31}, {"  7 ", 7}};
  dir_.Write("SETUP.GE", SetupBytes({}));
  for (const Case& c : cases) {
    SCOPED_TRACE("GE suffix '" + c.suffix + "'");
    fake_.SetEnv("GE", dir_.path().string() + c.suffix);
    GEchoSetup setup(dos_);
    setup.ReadSetup();
    EXPECT_EQ(setup.ErrorCode(), 0);
    EXPECT_EQ(setup.ConsoleColour(), c.colour);
    EXPECT_EQ(setup.SystemPath().str(), dir_.path().string() + "\\");
  }
}

TEST_F(GEchoSetupTest, FieldsAtTheirOffsets) {
  SetupFields fields;
  // The values differ from each other, so reading a neighbouring offset would show.
  fields.firstBoard = 5;
  fields.secondBoard = 200;
  fields.address = {2, 280, 5, 1};
  fields.hudsonPath = std::string(53, 'H');  // fills the field: no NUL
  fields.netmailPath = "C:\\NET\\";
  fields.logFileName = "C:\\GECHO\\GECHO.LOG";
  fields.badMsgPath = "C:\\BAD\\";
  dir_.Write("SETUP.GE", SetupBytes(fields));
  fake_.SetEnv("GE", dir_.path().string());
  GEchoSetup setup(dos_);
  setup.ReadSetup();
  ASSERT_EQ(setup.ErrorCode(), 0);
  EXPECT_EQ(setup.BadBoard(1), 5);
  EXPECT_EQ(setup.BadBoard(2), 200);
  const NodeAddress a = setup.Address(1);
  EXPECT_EQ(a.zone, 2);
  EXPECT_EQ(a.net, 280);
  EXPECT_EQ(a.node, 5);
  EXPECT_EQ(a.point, 1);
  EXPECT_EQ(setup.HudsonPath(), std::string(53, 'H'));
  EXPECT_EQ(setup.NetmailPath(), "C:\\NET\\");
  EXPECT_EQ(setup.LogFileName(), "C:\\GECHO\\GECHO.LOG");
  EXPECT_EQ(setup.BadMsgPath(), "C:\\BAD\\");
}

TEST_F(GEchoSetupTest, ReadFailureEndsTheRun) {
  dir_.Write("SETUP.GE", SetupBytes({}));
  fake_.SetEnv("GE", dir_.path().string());
  dos_.Fail(platform::testing::Operation::kRead, 100);
  GEchoSetup setup(dos_);
  try {
    setup.ReadSetup();
    // Reached only when ReadSetup returns normally. FAIL leaves the test without throwing a
    // RunStop, so the handler below cannot hide it.
    FAIL() << "expected the run to stop";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exitCode, 100);
  }
}

}  // namespace
}  // namespace morvane::config
