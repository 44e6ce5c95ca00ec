#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dos/posix_dos.h"
#include "platform/testing/temp_dir.h"

namespace morvane::platform {
namespace {

std::string Describe(const DosPath& path) {
  std::string text = "[" + path.base + "]";
  for (const std::string& directory : path.directories) text += directory + "|";
  return text + path.name;
}

TEST(ParseDosPath, SplitsAndPlacesPaths) {
  const DriveMap drives{{'C', "/srv/fido/c"}, {'D', "/srv/fido/d//"}, {'R', "/"}};
  // The current directory lies on no mapped drive but R:, the host's root.
  struct Case {
    const char* text;
    const char* parsed;
  };
  const Case cases[] = {
      {"C:\\GECHO\\BAD\\123.MSG", "[/srv/fido/c]GECHO|BAD|123.MSG"},
      {"c:/gecho/bad/", "[/srv/fido/c]gecho|bad|"},
      {"C:\\GECHO\\\\BAD/\\x", "[/srv/fido/c]GECHO|BAD|x"},
      {"D:\\SETUP.GE", "[/srv/fido/d]SETUP.GE"},
      {"R:\\ETC", "[/]ETC"},
      {"C:\\..\\X", "[/srv/fido/c]X"},
      {"C:\\A\\..\\..\\..\\B\\.\\C", "[/srv/fido/c]B|C"},
      {"C:..\\X", "[/srv/fido/c]X"},
      {"C:\\BAD\\..", "[/srv/fido/c]"},
      {"C:\\BAD\\.", "[/srv/fido/c]BAD|"},
      {"C:", "[/srv/fido/c]"},
      {"MORVANE.RPT", "[]MORVANE.RPT"},
      {"BAD\\1.MSG", "[]BAD|1.MSG"},
      {"a\\..\\b\\x", "[]b|x"},
      {"", "[]"},
      {"1:x", "[]1:x"},
  };
  for (const Case& c : cases) {
    DosPath path;
    EXPECT_EQ(ParseDosPath(drives, c.text, path), 0) << c.text;
    EXPECT_EQ(Describe(path), c.parsed) << c.text;
  }
}

// A path that starts with a separator is on the current drive, the mapped one
// that holds the current directory, else C:; ".." stops at that drive's root,
// and where no mapped drive holds the current directory, at that directory.
TEST(ParseDosPath, PathsWithoutADriveStayOnTheCurrentDrive) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir.path() / "d/cwd/deep");
  std::filesystem::create_directories(dir.path() / "elsewhere");
  const std::string root = std::filesystem::canonical(dir.path()).string();
  const DriveMap::Drive driveC{'C', root + "/c"};
  const DriveMap::Drive driveD{'D', root + "/d"};
  const DriveMap::Drive driveE{'E', root};  // holds D:, which is the inner one
  struct Case {
    const char* current;  // below the temporary directory
    const char* text;
    std::string parsed;
  };
  const Case cases[] = {
      {"d/cwd/deep", "\\GECHO\\BAD\\", "[" + root + "/d]GECHO|BAD|"},
      {"d/cwd/deep", "/../etc/passwd", "[" + root + "/d]etc|passwd"},
      {"d/cwd/deep", "..\\x", "[" + root + "/d]cwd|x"},
      {"d/cwd/deep", "..\\..\\..\\..\\x", "[" + root + "/d]x"},
      {"d/cwd/deep", "sub\\..\\x", "[]x"},
      {"elsewhere", "\\GECHO\\BAD\\", "[" + root + "]GECHO|BAD|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " " + c.text);
    testing::ScopedCurrentDir current(dir.path() / c.current);
    const DriveMap drives{driveC, driveD,
                          driveE};  // the current drive is the one of the directory now
    DosPath path;
    EXPECT_EQ(ParseDosPath(drives, c.text, path), 0);
    EXPECT_EQ(Describe(path), c.parsed);
  }

  // No mapped drive holds the current directory: C:, and ".." stops where it is.
  testing::ScopedCurrentDir current(dir.path() / "elsewhere");
  const DriveMap drives{driveC, driveD};
  EXPECT_EQ(drives.CurrentLetter(), 'C');
  DosPath path;
  EXPECT_EQ(ParseDosPath(drives, "\\GECHO\\LOG", path), 0);
  EXPECT_EQ(Describe(path), "[" + root + "/c]GECHO|LOG");
  EXPECT_EQ(ParseDosPath(drives, "..\\..\\etc\\passwd", path), 0);
  EXPECT_EQ(Describe(path), "[]etc|passwd");
  EXPECT_EQ(ParseDosPath(DriveMap{driveD}, "/GECHO/BAD", path), 15);
  EXPECT_EQ(path.drive, 'C');
}

// The host's DOS services tell each unmapped drive a path named once, for the
// line main prints.
TEST(ParseDosPath, UnmappedDriveAnswers15AndIsToldOncePerDrive) {
  HostDos dos(DriveMap{{'P', ""}});  // empty is not a mapping
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  EXPECT_EQ(dos.Stat("Q:\\GECHO\\SETUP.GE", attributes, size), 15);
  EXPECT_EQ(dos.Stat("q:\\other", attributes, size), 15);
  EXPECT_EQ(dos.Stat("P:\\x", attributes, size), 15);
  EXPECT_EQ(dos.Stat("Q:", attributes, size), 15);
  EXPECT_EQ(dos.UnmappedDrives(), "QP");
  EXPECT_EQ(UnmappedDriveLine('Q'),
            "morvane: drive Q: is not mapped; set MORVANE_DRIVE_Q to a host folder");
}

TEST(HostJoin, JoinsFolderAndName) {
  EXPECT_EQ(HostJoin("", ""), ".");
  EXPECT_EQ(HostJoin("", "a"), "a");
  EXPECT_EQ(HostJoin("/", "a"), "/a");
  EXPECT_EQ(HostJoin("/x", "a"), "/x/a");
  EXPECT_EQ(HostJoin("/x", ""), "/x");
}

}  // namespace
}  // namespace morvane::platform
