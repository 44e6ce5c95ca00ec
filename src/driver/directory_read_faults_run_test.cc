// The binary when reading a directory fails part way (strace's fault injection on getdents64,
// the call that reads a directory): a listing cut short is never taken for the whole
// directory, whichever directory the run lists and at whichever of its reads it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/testing/peer_command.h"
#include "driver/testing/program_run_test.h"
#include "testing/hudson_base.h"

namespace morvane::driver {
namespace {

namespace fs = std::filesystem;
using testing::Launch;
using testing::OnPath;
using testing::Outcome;

// One reading of a directory: the host folder, and the numbers (from 1, among all the calls of
// the run) of the getdents64 calls it took.
struct Listing {
  std::string folder;
  std::vector<int> reads;
};

// The listings of a trace (strace -e trace=openat,getdents64), in the order they began: a
// directory is opened by its path, or as "." of a directory held open, and each open that is
// read is one listing.
std::vector<Listing> Listings(const std::string& trace) {
  std::vector<Listing> listings;
  std::map<int, std::string> folders;  // open directories by descriptor
  std::map<int, std::size_t> reading;  // the listing each descriptor's reads belong to
  int calls = 0;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    line.erase(0, line.find_first_not_of("0123456789 "));  // the process id of strace -f
    if (line.starts_with("getdents64(")) {
      const int fd = std::stoi(line.substr(11));
      if (!reading.contains(fd)) {
        reading[fd] = listings.size();
        listings.push_back({folders[fd], {}});
      }
      listings[reading[fd]].reads.push_back(++calls);
      continue;
    }
    const std::size_t result = line.rfind(") = ");
    if (!line.starts_with("openat(") || line.find("O_DIRECTORY") == std::string::npos ||
        result == std::string::npos || line[result + 4] == '-') {
      continue;
    }
    const std::size_t quote = line.find('"');
    const std::string name = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
    const std::string at = line.substr(7, line.find(',') - 7);
    const std::string folder = at == "AT_FDCWD" ? name
                               : name == "."    ? folders[std::stoi(at)]
                                                : folders[std::stoi(at)] + "/" + name;
    const int fd = std::stoi(line.substr(result + 4));
    folders[fd] = folder;
    reading.erase(fd);
  }
  return listings;
}

class DirectoryReadFaultsRunTest : public testing::ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
  }
  // The binary with `arguments` under strace with `options`.
  Outcome Traced(const std::vector<std::string>& arguments,
                 const std::vector<std::string>& options) {
    Launch launch;
    launch.wrapper = {"/usr/bin/strace", "-f", "-qq", "-s", "4096"};
    launch.wrapper.insert(launch.wrapper.end(), options.begin(), options.end());
    // A sanitized build's leak check cannot run under a tracer.
    launch.environment = {"GE=C:\\GECHO",
                          "MORVANE_DRIVE_C=" + (dir_ / "c"),
                          "MORVANE_SCREEN_DUMP=" + (dir_ / "screen.txt"),
                          "LANG=C.UTF-8",
                          "TERM=xterm",
                          "ASAN_OPTIONS=detect_leaks=0"};
    return Run(arguments, launch);
  }
  // The listings of a run with `arguments`.
  std::vector<Listing> ListingsOf(const std::vector<std::string>& arguments) {
    const Outcome run =
        Traced(arguments, {"-o", dir_ / "trace.txt", "-e", "trace=openat,getdents64"});
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    return Listings(dir_.Read("trace.txt"));
  }
  // The reads of the first listing of `folder` (relative to the test's directory) in a run
  // with `arguments`; none when it is not listed.
  std::vector<int> ReadsOf(const std::string& folder, const std::vector<std::string>& arguments) {
    for (const Listing& listing : ListingsOf(arguments)) {
      if (listing.folder == dir_ / folder) return listing.reads;
    }
    return {};
  }
  // The netmails the runs wrote beside `taken`, the even numbers from 2 on.
  std::vector<std::string> Written(int taken) const {
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir_ / "c/gecho/netmail")) {
      const std::string name = entry.path().filename().string();
      if (name == ".keep") continue;
      const int number = std::stoi(name);
      if (number % 2 == 1 || number > 2 * taken) written.push_back(name);
    }
    std::sort(written.begin(), written.end());
    return written;
  }
  // The binary with `arguments`, its `call`th getdents64 call failing with `error`.
  Outcome FailingRead(const std::vector<std::string>& arguments, int call,
                      const std::string& error) {
    return Traced(arguments,
                  {"-o", "/dev/null", "-e", "trace=getdents64", "-e",
                   "inject=getdents64:error=" + error + ":when=" + std::to_string(call)});
  }
};

// A BadMessage listing that fails at its first, second or third read ends the run with the
// error, naming the directory, before any file is counted, deleted or reported.
TEST_F(DirectoryReadFaultsRunTest, ABadMessageListingCutShortEndsTheRunBeforeAnyFile) {
  WriteSetup();
  // Long names, so that the directory takes more than three reads.
  constexpr int kMessages = 900;
  const std::string padding(190, '_');
  for (int n = 1; n <= kMessages; ++n) {
    WriteBad(std::to_string(n) + padding + ".MSG", "TYPE: Duplicate\rAREA:FIDO.TEST\r");
  }
  const std::vector<int> reads = ReadsOf("c/gecho/bad", {});
  ASSERT_GE(reads.size(), 4u) << "the directory is read in fewer than four calls here";
  fs::remove(dir_ / "work/MORVANE.RPT");
  const std::string log = Log();
  struct Fault {
    const char* errno_name;
    int exitCode;
    const char* words;
  };
  for (const Fault fault :
       {Fault{"EIO", 100, "disk read error"}, Fault{"ENOMEM", 8, "not enough memory"}}) {
    for (std::size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(std::string(fault.errno_name) + " at read " + std::to_string(k + 1));
      const Outcome run = FailingRead({"DUPLICATE"}, reads[k], fault.errno_name);
      EXPECT_EQ(run.exitCode, fault.exitCode);
      EXPECT_EQ(run.errors, "morvane: cannot read C:\\GECHO\\BAD\\: " + std::string(fault.words) +
                                " (DOS error " + std::to_string(fault.exitCode) + ")\n");
      EXPECT_FALSE(dir_.Exists("work/MORVANE.RPT"));
      EXPECT_EQ(
          std::distance(fs::directory_iterator(dir_ / "c/gecho/bad"), fs::directory_iterator{}),
          kMessages);
      EXPECT_EQ(Log().find("Done.", log.size()), std::string::npos);
    }
  }
}

// The BadMessage directory, spelled in another letter case on the disk, is found by reading
// its parent: a reading that fails there ends the run too, rather than the directory being
// taken for one that is not there and scanned as empty.
TEST_F(DirectoryReadFaultsRunTest, AParentThatFailsToReadEndsTheRunToo) {
  WriteSetup();
  WriteBad("1.MSG", "TYPE: Duplicate\rAREA:FIDO.TEST\r");
  // The parent's listing that finds BAD is the last one before BAD itself is read.
  int walk = 0;
  for (const Listing& listing : ListingsOf({})) {
    if (listing.folder == dir_ / "c/gecho/bad") break;
    if (listing.folder == dir_ / "c/gecho") walk = listing.reads.front();
  }
  ASSERT_GT(walk, 0);
  fs::remove(dir_ / "work/MORVANE.RPT");
  const Outcome run = FailingRead({"DUPLICATE"}, walk, "EIO");
  EXPECT_EQ(run.exitCode, 100);
  EXPECT_EQ(run.errors, "morvane: cannot open C:\\GECHO\\BAD\\: disk read error (DOS error 100)\n");
  EXPECT_TRUE(dir_.Exists("c/gecho/bad/1.MSG"));
  EXPECT_FALSE(dir_.Exists("work/MORVANE.RPT"));
}

// The netmail directory is read for its highest number: a reading that fails leaves that
// netmail unwritten, as a directory that cannot be written to does, rather than numbered
// below a message that is there; the next netmail reads the directory again.
TEST_F(DirectoryReadFaultsRunTest, ANetmailListingCutShortNumbersNoNetmail) {
  fields_.sysop = "Sysop Name";
  WriteSetup();
  // Only even numbers are taken: a number read from part of them would be free.
  constexpr int kTaken = 3000;
  for (int n = 2; n <= 2 * kTaken; n += 2) {
    dir_.Write("c/gecho/netmail/" + std::to_string(n) + ".msg", "");
  }
  // N-SYSOP writes a notice to each of two nodes and deletes their messages; the first notice
  // reads the directory. Each round starts from the same files.
  auto prepare = [&] {
    for (int node : {1, 2}) {
      WriteBad(std::to_string(node) + ".MSG", "FROM: 2:280/" + std::to_string(node) +
                                                  "\rTYPE: Duplicate\rAREA:FIDO.NODE" +
                                                  std::to_string(node) + "\r");
    }
    for (const std::string& name : Written(kTaken)) fs::remove(dir_ / ("c/gecho/netmail/" + name));
  };
  prepare();
  const std::vector<int> reads = ReadsOf("c/gecho/netmail", {"N-SYSOP"});
  ASSERT_GE(reads.size(), 3u) << "the directory is read in fewer than three calls here";
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE("at read " + std::to_string(k + 1));
    prepare();
    const Outcome run = FailingRead({"N-SYSOP"}, reads[k], "EIO");
    // A lost netmail: the run ends with its error, and stderr names the directory.
    EXPECT_EQ(run.exitCode, 100);
    EXPECT_NE(run.errors.find("C:\\GECHO\\NETMAIL\\ (" + (dir_ / "c/gecho/netmail") +
                              "): disk read error (DOS error 100)"),
              std::string::npos)
        << run.errors;
    const std::string unwritten = "Unable to write netmail in C:\\GECHO\\NETMAIL\\ (error 100)";
    const std::vector<std::string> screen = Screen();
    EXPECT_NE(std::find(screen.begin(), screen.end(), unwritten), screen.end()) << run.output;
    EXPECT_NE(Log().find(unwritten), std::string::npos);
    // The other notice has the number above the highest.
    EXPECT_EQ(Written(kTaken), std::vector<std::string>{"6001.msg"});
  }
}

// A Hudson base whose files the disk spells in lower case is found by reading its directory:
// a reading that fails there is the reason the base cannot be opened, and it is left as it is,
// never taken for a base that is missing or incomplete.
TEST_F(DirectoryReadFaultsRunTest, AHudsonListingCutShortLeavesTheBaseAsItIs) {
  fields_.firstBoard = 3;
  WriteSetup();
  dir_.Write("c/gecho/bad/.keep", "");
  fixtures::HudsonBase base;
  base.Add({.board = 3, .text = fixtures::RefusedText("Duplicate", "2:280/1", "FIDO.TEST")});
  base.Write(dir_.path() / "c/gecho/msgbase");
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_ / "c/gecho/msgbase")) {
    std::string lower = entry.path().filename().string();
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    fs::rename(entry.path(), dir_ / ("c/gecho/msgbase/" + lower));
    files[lower] = dir_.Read("c/gecho/msgbase/" + lower);
  }
  ASSERT_EQ(files.size(), 5u);
  const std::vector<int> reads = ReadsOf("c/gecho/msgbase", {});
  ASSERT_FALSE(reads.empty());
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{}, std::vector<std::string>{"DUPLICATE"}}) {
    SCOPED_TRACE(options.empty() ? "no option" : options.front());
    const Outcome run = FailingRead(options, reads.front(), "EIO");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.errors, "morvane: cannot open the Hudson message base in C:\\GECHO\\MSGBASE\\ (" +
                              (dir_ / "c/gecho/msgbase") +
                              "): reading the directory to find MSGINFO.BBS failed: disk read "
                              "error (DOS error 100)\n");
    for (const auto& [name, bytes] : files) {
      EXPECT_EQ(dir_.Read("c/gecho/msgbase/" + name), bytes) << name;
    }
  }
}

}  // namespace
}  // namespace morvane::driver
