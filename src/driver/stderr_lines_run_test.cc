// The binary's stderr lines: each failure the screen, the log and the exit code
// cannot explain to a user on the host gets one line naming the DOS path, the
// host path it leads to and the reason.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "driver/testing/program_run_test.h"
#include "testing/hudson_base.h"
#include "testing/node_files.h"

namespace morvane::driver {
namespace {

using testing::Outcome;

// Sets up a node with one bad message, on which a case breaks one thing, so that the lines on
// stderr can be put down to that change. Host gives the host path of a name inside the test's
// directory, as the expected lines quote it, and Environment the variables of a run with the
// case's own changes made.
class StderrLinesRunTest : public testing::ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    WriteBad("1.MSG", "FROM: 2:280/1\rTYPE: Unknown area\rAREA:OS2PROG\r");
  }
  std::string Host(std::string_view relative) const { return dir_ / relative; }
  // One message refused as a duplicate, on board 3: the board that cases with `hudson` set scan.
  void WriteBase() const {
    fixtures::HudsonBase base;
    base.Add({.board = 3, .text = fixtures::RefusedText("Duplicate", "2:280/1", "FIDO.TEST")});
    base.Write(dir_.path() / "c/gecho/msgbase");
  }
  // The environment of every run, with `changes` (NAME=value, or NAME alone to unset it).
  std::vector<std::string> Environment(const std::vector<std::string>& changes) const {
    std::vector<std::string> environment = {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + Host("c"),
                                            "MORVANE_SCREEN_DUMP=" + Host("screen.txt"),
                                            "LANG=C.UTF-8", "TERM=xterm"};
    for (const std::string& change : changes) {
      // Without a '=' find gives npos and substr the whole word, so "GE" is its own name.
      const std::string name = change.substr(0, change.find('='));
      // The '=' belongs to the comparison: "GE" must drop "GE=C:\GECHO" and no longer name that
      // starts with GE. A variable that is not in the list, such as MORVANE_DRIVE_D, drops nothing
      // and is just added below.
      std::erase_if(environment, [&](const std::string& e) { return e.starts_with(name + "="); });
      if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    return environment;
  }
};

TEST_F(StderrLinesRunTest, EachFailureSaysWhichPathAndWhy) {
  struct Case {
    const char* name;
    // Called when the default files and SETUP.GE are already written, so it only has to remove,
    // replace or add what the case is about.
    std::function<void()> prepare;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    // 255 where SETUP.GE or NODEFILE.GEX cannot be used, 2 where the Hudson base cannot be opened,
    // and 0 for the rest, whose failures get a line but do not change the exit code.
    int exitCode;
    std::vector<std::string> lines;
    bool hudson = false;  // board 3 is scanned
  };
  // Ends inside the parenthesis, as the file name differs by case: the host path shows the name as
  // it is on disk, "setup.ge", when the file is there, and the DOS name, "SETUP.GE", when it is
  // not. The same goes for gecho.log and GECHO.LOG below.
  const std::string setup = "C:\\GECHO\\SETUP.GE (" + Host("c/gecho/");
  // For the cases whose base directory exists, hence the host's lower-case "msgbase"; where it
  // does not, the line says MSGBASE and is written out in full.
  const std::string base =
      "morvane: cannot open the Hudson message base in C:\\GECHO\\MSGBASE\\ (" +
      Host("c/gecho/msgbase") + ")";
  // Each row is one run, and its lines are the whole of stderr in order. In the row for a
  // directory that is not there, GE carries " 14" after the path, and the expected line shows that
  // the path ends at the blank: C:\NOWHERE\SETUP.GE.
  const Case cases[] = {
      {"words that are not options",
       [] {},
       {"DUPLICATE", "--dup", "/NOTIFY", "-N", "XYZ"},
       {},
       0,
       {"morvane: unknown option '--dup'", "morvane: unknown option '/NOTIFY'",
        "morvane: unknown option '-N'", "morvane: unknown option 'XYZ'"}},
      {"no SETUP.GE",
       [&] { std::filesystem::remove(Host("c/gecho/setup.ge")); },
       {},
       {},
       255,
       {"morvane: cannot open SETUP.GE as " + setup + "SETUP.GE): no such file"}},
      {"SETUP.GE a directory",
       [&] {
         // The file has to go first, since a directory cannot be created under a name that a file
         // holds.
         std::filesystem::remove(Host("c/gecho/setup.ge"));
         std::filesystem::create_directory(Host("c/gecho/setup.ge"));
       },
       {},
       {},
       255,
       {"morvane: cannot open SETUP.GE as " + setup + "setup.ge): not a plain file"}},
      {"GE names a directory that is not there",
       [] {},
       {},
       {"GE=C:\\NOWHERE 14"},
       255,
       {"morvane: cannot open SETUP.GE as C:\\NOWHERE\\SETUP.GE (" + Host("c/NOWHERE/SETUP.GE") +
        "): no such directory C:\\NOWHERE\\"}},
      {"GE not set",
       [] {},
       {},
       {"GE"},
       255,
       {"morvane: cannot open SETUP.GE as SETUP.GE (" + Host("work/SETUP.GE") +
        "): no such file; GE is not set"}},
      {"drive mapped to a folder that is not there",
       [] {},
       {},
       {"MORVANE_DRIVE_C=" + Host("gone")},
       255,
       {"morvane: cannot open SETUP.GE as C:\\GECHO\\SETUP.GE (" + Host("gone/GECHO/SETUP.GE") +
        "): drive C: is mapped to " + Host("gone") + ", which does not exist"}},
      {"wrong revision",
       [&] {
         // The loop has already written SETUP.GE with the default fields, so a changed field
         // reaches the program only through a second WriteSetup.
         fields_.revision = 3;
         WriteSetup();
       },
       {},
       {},
       255,
       {"morvane: cannot use SETUP.GE at " + setup +
        "setup.ge): wrong revision (found 3, expected 2)"}},
      {"SETUP.GE too short",
       [&] {
         fields_.size = 100;
         WriteSetup();
       },
       {},
       {},
       255,
       {"morvane: cannot use SETUP.GE at " + setup +
        "setup.ge): too short (found 100 bytes, expected 5067)"}},
      {"no NODEFILE.GEX",
       [] {},
       {"DISCONNECT"},
       {},
       255,
       {"morvane: cannot open NODEFILE.GEX as C:\\GECHO\\NODEFILE.GEX (" +
        Host("c/gecho/NODEFILE.GEX") + "): no such file"}},
      {"no NODEFILE.GE",
       [&] {
         // Writes the node files and takes one away, so that NODEFILE.GEX opens and only
         // NODEFILE.GE is missing. Unlike the case before, the run then ends with 0.
         fixtures::WriteNodeFiles(dir_.path() / "c/gecho", {{{2, 280, 1, 0}, "SECRET"}});
         std::filesystem::remove(Host("c/gecho/NODEFILE.GE"));
       },
       {"DISCONNECT"},
       {},
       0,
       {"morvane: cannot open NODEFILE.GE as C:\\GECHO\\NODEFILE.GE (" +
        Host("c/gecho/NODEFILE.GE") + "): no such file"}},
      {"no log",
       [&] { std::filesystem::remove(Host("c/gecho/gecho.log")); },
       {},
       {},
       0,
       {"morvane: cannot append to the log C:\\GECHO\\GECHO.LOG (" + Host("c/gecho/GECHO.LOG") +
        "): no such file"}},
      {"read-only log",
       [&] { ASSERT_EQ(chmod(Host("c/gecho/gecho.log").c_str(), 0444), 0); },
       {},
       {},
       0,
       {"morvane: cannot append to the log C:\\GECHO\\GECHO.LOG (" + Host("c/gecho/gecho.log") +
        "): read-only"}},
      {"no BadMessage directory",
       [&] { std::filesystem::remove_all(Host("c/gecho/bad")); },
       {},
       {},
       0,
       {"morvane: cannot scan the BadMessage directory C:\\GECHO\\BAD\\ (" + Host("c/gecho/BAD") +
        "): no such directory"}},
      {"BadMessage directory on a drive whose folder is not there",
       [&] {
         // The folder "d" is mapped but not created, so the reason names the drive's folder and
         // not the missing BAD below it.
         fields_.badMsgPath = "D:\\BAD\\";
         WriteSetup();
       },
       {},
       {"MORVANE_DRIVE_D=" + Host("d")},
       0,
       {"morvane: cannot scan the BadMessage directory D:\\BAD\\ (" + Host("d/BAD") +
        "): drive D: is mapped to " + Host("d") + ", which does not exist"}},
      {"BadMessage path without its backslash",
       [&] {
         // The program puts "*.MSG" straight after the path, which gives C:\GECHO\BAD*.MSG: files
         // in C:\GECHO whose names begin with BAD, not those in the folder BAD.
         fields_.badMsgPath = "C:\\GECHO\\BAD";
         WriteSetup();
       },
       {},
       {},
       0,
       {"morvane: the BadMessage path C:\\GECHO\\BAD names a folder but does not end with a "
        "backslash: searched C:\\GECHO\\BAD*.MSG (" +
        Host("c/gecho/BAD*.MSG") + "); C:\\GECHO\\BAD\\ is likely meant"}},
      {"BadMessage directory on a drive mapped to a file",
       [&] {
         fields_.badMsgPath = "D:\\BAD\\";
         WriteSetup();
         // A plain file where the drive's folder should be: it exists, so the reason differs from
         // that of a folder that is not there.
         dir_.Write("d", "a file");
       },
       {},
       {"MORVANE_DRIVE_D=" + Host("d")},
       0,
       {"morvane: cannot scan the BadMessage directory D:\\BAD\\ (" + Host("d/BAD") +
        "): drive D: is mapped to " + Host("d") + ", which is not a folder"}},
      {"BadMessage directory on a drive that is not mapped",
       [&] {
         // No variable maps E:, so there is no host path to show in parentheses, and the drive
         // gets a line of its own before the one for the scan.
         fields_.badMsgPath = "E:\\BAD\\";
         WriteSetup();
       },
       {},
       {},
       0,
       {"morvane: drive E: is not mapped; set MORVANE_DRIVE_E to a host folder",
        "morvane: cannot scan the BadMessage directory E:\\BAD\\: drive E: is not mapped"}},
      {"NOTIFY without a netmail directory",
       [&] { std::filesystem::remove_all(Host("c/gecho/netmail")); },
       {"NOTIFY"},
       {},
       0,
       {"morvane: the sysop report to 2:280/5.0 \"Bad messages Report\" could not be written in "
        "C:\\GECHO\\NETMAIL\\ (" +
        Host("c/gecho/NETMAIL") + "): no such directory; the report is in MORVANE.RPT (" +
        Host("work/MORVANE.RPT") + ") instead"}},
      {"Hudson base without MSGHDR.BBS",
       [&] {
         WriteBase();
         // MSGINFO.BBS stays, which makes this half a base and not an absent one; the next case
         // takes away the other half.
         std::filesystem::remove(Host("c/gecho/msgbase/MSGHDR.BBS"));
       },
       {},
       {},
       2,
       {base + ": MSGINFO.BBS is there but MSGHDR.BBS is missing"},
       true},
      {"Hudson base without MSGINFO.BBS",
       [&] {
         WriteBase();
         std::filesystem::remove(Host("c/gecho/msgbase/MSGINFO.BBS"));
       },
       {},
       {},
       2,
       {base + ": MSGHDR.BBS is there but MSGINFO.BBS is missing"},
       true},
      {"MSGINFO.BBS cut short",
       [&] {
         WriteBase();
         // Only the length is wrong: 100 bytes where the line asks for 406.
         std::filesystem::resize_file(Host("c/gecho/msgbase/MSGINFO.BBS"), 100);
       },
       {},
       {},
       2,
       {base + ": MSGINFO.BBS holds 100 bytes, not 406"},
       true},
      {"a read-only base file, in a run that may delete",
       [&] {
         WriteBase();
         // DUPLICATE may delete messages, so the base has to be opened for writing, and one
         // read-only file is enough to refuse it.
         ASSERT_EQ(chmod(Host("c/gecho/msgbase/MSGIDX.BBS").c_str(), 0444), 0);
       },
       {"DUPLICATE"},
       {},
       2,
       {base + ": cannot open MSGIDX.BBS: read-only"},
       true},
      {"a read-only base, in a run that deletes nothing",
       [&] {
         WriteBase();
         // The counterpart of the case above: with no option that deletes, the base is only read,
         // so all five files may be read-only and the run ends with 0 and no line.
         for (const char* file :
              {"MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS", "MSGINFO.BBS"}) {
           ASSERT_EQ(chmod(Host("c/gecho/msgbase/" + std::string(file)).c_str(), 0444), 0);
         }
       },
       {},
       {},
       0,
       {},
       true},
      {"no Hudson directory",
       [] {},
       {},
       {},
       2,
       {"morvane: cannot open the Hudson message base in C:\\GECHO\\MSGBASE\\ (" +
        Host("c/gecho/MSGBASE") + "): no such directory"},
       true},
      {"Hudson directory on a drive whose folder is not there",
       [&] {
         fields_.hudsonPath = "H:\\MSGBASE\\";
         WriteSetup();
       },
       {},
       {"MORVANE_DRIVE_H=" + Host("h")},
       2,
       {"morvane: cannot open the Hudson message base in H:\\MSGBASE\\ (" + Host("h/MSGBASE") +
        "): drive H: is mapped to " + Host("h") + ", which does not exist"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes back the fields that the case before changed.
    fields_ = {};
    // Called by hand, as the framework does it once for the test and each case removes the tree at
    // its end. The expected lines were built before the loop, so they rely on dir_ keeping its
    // path.
    SetUp();
    if (c.hudson) fields_.firstBoard = 3;
    WriteSetup();
    // After WriteSetup, which would otherwise put back a SETUP.GE that the case removed or
    // changed.
    c.prepare();
    testing::Launch launch;
    launch.environment = Environment(c.environment);
    const Outcome run = Run(c.arguments, launch);
    EXPECT_EQ(run.exitCode, c.exitCode);
    std::string expected;
    for (const std::string& line : c.lines) expected += line + "\n";
    // The whole text is compared, so an extra line fails a case as a missing one does.
    EXPECT_EQ(run.errors, expected);
    std::filesystem::remove_all(dir_.path());
  }
}

// A help asked for is no mistake: the help screen, exit 0, no "unknown option" line, and the two
// lines the screen has no room for: the environment with its values, and the man page.
TEST_F(StderrLinesRunTest, HelpWordsShowTheHelpAndTheEnvironment) {
  WriteSetup();
  const std::string environment =
      "morvane: environment: GE, GEcho's directory as a DOS path (now C:\\GECHO); "
      "MORVANE_DRIVE_<L>, the host folder of DOS drive L:, one per drive (now MORVANE_DRIVE_C=" +
      Host("c") + ")\n";
  const std::string man = "morvane: options, files and exit codes: man morvane\n";
  for (const char* word : {"HELP", "help", "?", "/?", "-?", "-h", "-H", "--help", "--HELP"}) {
    SCOPED_TRACE(word);
    testing::Launch launch;
    launch.environment = Environment({});
    const Outcome run = Run({word}, launch);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, environment + man);
    EXPECT_NE(dir_.Read("screen.txt").find("Usage: Morvane < options >"), std::string::npos);
    // The run ends at the help: the bad message from SetUp is there, yet no report is written.
    EXPECT_FALSE(dir_.Exists("work/MORVANE.RPT"));
  }
  testing::Launch launch;
  // GE is unset and a drive added, to show "not set" and a list of two drives. The folder /srv/d
  // need not exist, as the line only repeats the value.
  launch.environment = Environment({"GE", "MORVANE_DRIVE_D=/srv/d"});
  // The words after -h are still read: --dup gets its line, ahead of the help's two, while
  // DUPLICATE is known and gets none.
  const Outcome run = Run({"DUPLICATE", "-h", "--dup"}, launch);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.errors,
            "morvane: unknown option '--dup'\n"
            "morvane: environment: GE, GEcho's directory as a DOS path (now not set); "
            "MORVANE_DRIVE_<L>, the host folder of DOS drive L:, one per drive (now "
            "MORVANE_DRIVE_C=" +
                Host("c") + ", MORVANE_DRIVE_D=/srv/d)\n" + man);
}

}  // namespace
}  // namespace morvane::driver
