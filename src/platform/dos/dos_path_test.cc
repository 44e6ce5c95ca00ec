#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/testing/temp_dir.h"

namespace morvane::platform {
namespace {

std::string Describe(const DosPath& path) {
  std::string text = "[" + path.base + "]";
  for (const std::string& directory : path.directories) text += directory + "|";
  return text + path.name;
}

TEST(ParseDosPath, SplitsAndPlacesPaths) {
  setenv("MORVANE_DRIVE_C", "/srv/fido/c", 1);
  setenv("MORVANE_DRIVE_D", "/srv/fido/d//", 1);
  setenv("MORVANE_DRIVE_R", "/", 1);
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
    EXPECT_EQ(ParseDosPath(c.text, path), 0) << c.text;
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
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    unsetenv((std::string("MORVANE_DRIVE_") + letter).c_str());
  }
  setenv("MORVANE_DRIVE_C", (root + "/c").c_str(), 1);
  setenv("MORVANE_DRIVE_D", (root + "/d").c_str(), 1);
  setenv("MORVANE_DRIVE_E", root.c_str(), 1);  // holds D:, which is the inner one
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
    DosPath path;
    EXPECT_EQ(ParseDosPath(c.text, path), 0);
    EXPECT_EQ(Describe(path), c.parsed);
  }

  // No mapped drive holds the current directory: C:, and ".." stops where it is.
  unsetenv("MORVANE_DRIVE_E");
  testing::ScopedCurrentDir current(dir.path() / "elsewhere");
  DosPath path;
  EXPECT_EQ(ParseDosPath("\\GECHO\\LOG", path), 0);
  EXPECT_EQ(Describe(path), "[" + root + "/c]GECHO|LOG");
  EXPECT_EQ(ParseDosPath("..\\..\\etc\\passwd", path), 0);
  EXPECT_EQ(Describe(path), "[]etc|passwd");
  unsetenv("MORVANE_DRIVE_C");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ParseDosPath("/GECHO/BAD", path), 15);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "morvane: drive C: is not mapped; set MORVANE_DRIVE_C to a host folder\n");
}

TEST(ParseDosPath, UnmappedDriveAnswers15AndWarnsOncePerDrive) {
  unsetenv("MORVANE_DRIVE_Q");
  setenv("MORVANE_DRIVE_P", "", 1);  // empty is not a mapping
  DosPath path;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ParseDosPath("Q:\\GECHO\\SETUP.GE", path), 15);
  EXPECT_EQ(ParseDosPath("q:\\other", path), 15);
  EXPECT_EQ(ParseDosPath("P:\\x", path), 15);
  EXPECT_EQ(ParseDosPath("Q:", path), 15);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "morvane: drive Q: is not mapped; set MORVANE_DRIVE_Q to a host folder\n"
            "morvane: drive P: is not mapped; set MORVANE_DRIVE_P to a host folder\n");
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
