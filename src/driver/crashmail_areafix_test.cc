// The AreaFix requests against a real AreaFix robot: crashmail. Our node's
// crashmail exports the request the program wrote into the netmail directory;
// a second crashmail, configured as the uplink, tosses it and must disconnect
// exactly the areas the request names when the password is right, and nothing
// when it is wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/testing/crashmail.h"
#include "driver/testing/peer_command.h"
#include "driver/testing/program_run.h"
#include "platform/testing/temp_dir.h"
#include "testing/bad_message.h"
#include "testing/node_files.h"
#include "testing/setup_record.h"

namespace morvane::driver {
namespace {

namespace fs = std::filesystem;
using platform::testing::TempDir;
using testing::OnPath;
using testing::RunCommand;

// The point is written out even when it is 0, because the tests compare this text with the nodes
// read from the EXPORT lines.
constexpr const char* kOurAka = "2:280/5.0";
constexpr const char* kUplinkAka = "2:280/1.0";
// The same node as kUplinkAka, in the form the node file writer takes; the two must change
// together.
const NodeAddress kUplink{2, 280, 1, 0};

// Each area of a crashmail prefs file with the nodes on its EXPORT lines.
std::map<std::string, std::set<std::string>> ExportsByArea(const std::string& prefs) {
  std::map<std::string, std::set<std::string>> areas;
  std::stringstream lines(prefs);
  std::string area;
  for (std::string line; std::getline(lines, line);) {
    std::stringstream words(line);
    std::string keyword;
    words >> keyword;
    if (keyword == "AREA") {
      // std::quoted strips the quotes, so the keys are bare names such as ECHO.ONE.
      words >> std::quoted(area);
      // Makes the entry even when no EXPORT line follows. An area that lost its last node thus
      // shows as an empty set, while a vanished area makes at() throw.
      areas[area];
    } else if (keyword == "EXPORT" && !area.empty()) {
      for (std::string node; words >> node;) areas[area].insert(node);
    } else if (keyword == "NETMAIL") {
      // Ends the current area, so that an EXPORT line after this one is not credited to the last
      // echo.
      area.clear();
    }
  }
  return areas;
}

class CrashmailAreaFixTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!OnPath("crashmail")) GTEST_SKIP() << "crashmail is not installed";
    // c is drive C of the program under test; ours and uplink each serve one of the two crashmail
    // configurations.
    for (const char* d :
         {"work", "c/gecho/bad", "c/netmail", "ours/in", "ours/out", "ours/tmp", "ours/pkt",
          "uplink/in", "uplink/out", "uplink/tmp", "uplink/pkt", "uplink/netmail"}) {
      fs::create_directories(dir_.path() / d);
    }
    fixtures::SetupFields fields;
    fields.address = {2, 280, 5, 0};
    fields.sysop = "Sysop Name";
    fields.badMsgPath = "C:\\GECHO\\BAD\\";
    fields.netmailPath = "C:\\NETMAIL\\";
    dir_.Write("c/gecho/setup.ge", fixtures::SetupBytes(fields));
    // The uplink keeps sending two areas this system does not carry.
    int n = 2;
    // ECHO.ONE comes twice, so three bad messages name only two areas to disconnect.
    for (const char* area : {"ECHO.ONE", "ECHO.TWO", "ECHO.ONE"}) {
      dir_.Write("c/gecho/bad/" + std::to_string(n++) + ".msg",
                 fixtures::BadMessageBytes(std::string("FROM: 2:280/1\rTYPE: Unknown area\r"
                                                       "AREA:") +
                                           area + "\r"));
    }
    // Links the program to crashmail: the NETMAIL area is the host directory behind C:\NETMAIL,
    // where the request is written, and the route sends all netmail to the uplink.
    dir_.Write("ours.prefs", Prefs("ours", kOurAka) + "NODE " + kUplinkAka +
                                 " \"\" \"\" PACKNETMAIL\n"
                                 "ROUTE \"*:*/*.*\" \"" +
                                 kUplinkAka + "\" " + kOurAka +
                                 "\n"
                                 "NETMAIL \"NETMAIL\" " +
                                 kOurAka + " MSG \"" + (dir_ / "c/netmail") + "\"\n");
    // The robot's side. The first AREAFIXINFO string is the password it expects from our node, and
    // it stays the same in both tests.
    std::string uplink = Prefs("uplink", kUplinkAka) + "NODE " + kOurAka +
                         " \"\" \"\" PACKNETMAIL\n"
                         "AREAFIXINFO \"Tr1cky\" \"\" \"\" \"\"\n"
                         "AREAFIXNAME \"AreaFix\"\n"
                         "ROUTE \"*:*/*.*\" \"*:*/*.*\" " +
                         kUplinkAka +
                         "\n"
                         "NETMAIL \"NETMAIL\" " +
                         kUplinkAka + " MSG \"" + (dir_ / "uplink/netmail") + "\"\n";
    // ECHO.KEEP is exported to us like the others but has no bad message, so it shows whether the
    // request cuts off more than it should.
    for (const char* area : {"ECHO.ONE", "ECHO.TWO", "ECHO.KEEP"}) {
      uplink += std::string("AREA \"") + area + "\" " + kUplinkAka + "\nEXPORT " + kOurAka + "\n";
    }
    dir_.Write("uplink.prefs", uplink);
  }

  std::string Prefs(const std::string& name, const char* aka) {
    return testing::CrashmailPrefs(dir_ / name, "Sysop Name", aka);
  }

  // Our node's run with DISCONNECT, then both crashmails: ours exports, the uplink tosses.
  void RunRoundTrip(const std::string& passwordInNodeFile) {
    // The password the program will put in its request. Only this value differs between the two
    // tests.
    fixtures::WriteNodeFiles(dir_.path() / "c/gecho", {{kUplink, passwordInNodeFile}});
    testing::Launch launch;
    launch.arguments = {"DISCONNECT"};
    // GE leads the program to the setup file written in SetUp, and the second variable places
    // drive C in the temporary directory.
    launch.environment = {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + (dir_ / "c")};
    launch.directory = dir_ / "work";
    launch.errorsPath = dir_ / "morvane.err";
    const testing::Outcome ours = testing::RunProgram(launch);
    // ASSERT macros return from the function they stand in, which is why this helper returns void.
    ASSERT_EQ(ours.exitCode, 0) << ours.output << ours.errors;
    ASSERT_EQ(RunCommand({"crashmail", "SETTINGS", dir_ / "ours.prefs", "SCAN"}, {}, dir_.path(),
                         dir_ / "crashmail.out"),
              0);
    // Copying the files by hand stands for the transfer between the two systems. Both areas must
    // travel in one request, so one packet is expected.
    std::size_t packets = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(dir_.path() / "ours/pkt")) {
      fs::copy_file(e.path(), dir_.path() / "uplink/in" / e.path().filename());
      ++packets;
    }
    ASSERT_EQ(packets, 1u) << dir_.Read("ours.log");
    ASSERT_EQ(RunCommand({"crashmail", "SETTINGS", dir_ / "uplink.prefs", "TOSS"}, {}, dir_.path(),
                         dir_ / "crashmail.out"),
              0);
    // Proves that the robot received the request. Without this the wrong password test would also
    // pass if the request were lost on the way.
    EXPECT_NE(dir_.Read("uplink.log").find("AreaFix: Request from 2:280/5"), std::string::npos)
        << dir_.Read("uplink.log");
  }

  TempDir dir_;
};

TEST_F(CrashmailAreaFixTest, RightPasswordDisconnectsTheUnknownAreas) {
  RunRoundTrip("Tr1cky");
  // The password travels in the request's subject and nowhere else.
  EXPECT_EQ(dir_.Read("morvane.out").find("Tr1cky"), std::string::npos);
  // Read after the toss, because crashmail records a disconnected area by rewriting its own
  // preferences file.
  const auto exports = ExportsByArea(dir_.Read("uplink.prefs"));
  // The area must still exist at the uplink, with our node gone from it.
  EXPECT_EQ(exports.at("ECHO.ONE"), std::set<std::string>{});
  EXPECT_EQ(exports.at("ECHO.TWO"), std::set<std::string>{});
  EXPECT_EQ(exports.at("ECHO.KEEP"), std::set<std::string>{kOurAka});
}

TEST_F(CrashmailAreaFixTest, WrongPasswordDisconnectsNothing) {
  RunRoundTrip("Wr0ng");
  const auto exports = ExportsByArea(dir_.Read("uplink.prefs"));
  for (const char* area : {"ECHO.ONE", "ECHO.TWO", "ECHO.KEEP"}) {
    EXPECT_EQ(exports.at(area), std::set<std::string>{kOurAka}) << area;
  }
  // Shows that the areas stayed because the password was refused, not because the request named
  // nothing.
  EXPECT_NE(dir_.Read("uplink.log").find("Wrong password"), std::string::npos);
}

}  // namespace
}  // namespace morvane::driver
