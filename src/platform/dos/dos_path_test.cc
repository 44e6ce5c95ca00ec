#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
      {"\\GECHO\\SETUP.GE", "[/]GECHO|SETUP.GE"},
      {"/../etc/x", "[/]etc|x"},
      {"MORVANE.RPT", "[]MORVANE.RPT"},
      {"BAD\\1.MSG", "[]BAD|1.MSG"},
      {"..\\..\\x", "[]..|..|x"},
      {"a\\..\\..\\x", "[]..|x"},
      {"", "[]"},
      {"1:x", "[]1:x"},
  };
  for (const Case& c : cases) {
    DosPath path;
    EXPECT_EQ(ParseDosPath(c.text, path), 0) << c.text;
    EXPECT_EQ(Describe(path), c.parsed) << c.text;
  }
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
