// The netmails of the binary beside other writers of the netmail directory and under
// faults: a second run at the same time, crashmail tossing into the directory, entries that
// are no messages and the largest number, and a kill or a write error at each system call
// from the first netmail on (strace). Whatever
// happens, the directory holds nothing but whole numbered messages, and a run that is let
// be writes every netmail.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/testing/crashmail.h"
#include "driver/testing/peer_command.h"
#include "driver/testing/program_run_test.h"
#include "support/record_fields.h"
#include "testing/node_files.h"

namespace morvane::driver {
namespace {

namespace fs = std::filesystem;
using testing::Launch;
using testing::OnPath;
using testing::Outcome;
using testing::RunCommand;

const std::vector<std::string> kOptions = {"NOTIFY", "DISCONNECT"};
constexpr const char* kTosserAka = "2:280/999";
const std::string kTear = "\r\n--- Morvane v1.02\r";

std::string Field(const std::string& bytes, std::size_t at, std::size_t width) {
  return std::string(record::GetZText(record::BytesOf(std::string_view(bytes)), at, width));
}

// What a netmail of this program lacks to be whole, "" when it is whole, and its kind: the
// AreaFix request to a node of net 280 ("AreaFix 280/<node>") or the sysop report ("sysop").
std::string OurFault(const std::string& bytes, std::string& kind) {
  constexpr std::size_t kHeader = 190;
  if (bytes.size() <= kHeader) return "no text";
  const std::string to = Field(bytes, 36, 36);
  const std::string text = bytes.substr(kHeader);
  if (to == "AreaFix") {
    const auto header = record::BytesOf(std::string_view(bytes));
    kind = "AreaFix " + std::to_string(record::GetU16(header, 174)) + "/" +
           std::to_string(record::GetU16(header, 166));
    if (text.find("\r-AREA.") == std::string::npos) return "no area line";
  } else if (to == "Sysop Name") {
    kind = "sysop";
    if (Field(bytes, 72, 72) != "Bad messages Report") return "subject " + Field(bytes, 72, 72);
  } else {
    return "addressee " + to;
  }
  for (const char* part : {"\x01PID: Morvane v1.02\r", "\x01MSGID: "}) {
    if (text.find(part) == std::string::npos) return std::string("no ") + part;
  }
  if (!text.ends_with(kTear)) return "text not ended by the tear line";
  return "";
}

class NetmailWritersRunTest : public testing::ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    fields_.sysop = "Sysop Name";
    WriteSetup();
  }
  // A system whose run with kOptions writes an AreaFix request to each of `nodes` nodes
  // and the sysop report, and deletes nothing.
  void WriteSystem(int nodes) {
    std::vector<fixtures::NodeFileEntry> entries;
    for (int n = 1; n <= nodes; ++n) {
      entries.push_back({{2, 280, static_cast<std::uint16_t>(n), 0}, "PW" + std::to_string(n)});
      WriteBad(std::to_string(n) + ".MSG", "FROM: 2:280/" + std::to_string(n) +
                                               "\rTYPE: Unknown area\rAREA:AREA." +
                                               std::to_string(n) + "\r");
    }
    fixtures::WriteNodeFiles(dir_.path() / "c/gecho", entries);
  }
  fs::path Netmail() const { return dir_.path() / "c/gecho/netmail"; }
  // Empties the netmail directory, which may be a mount point.
  void ClearNetmail() const {
    fs::create_directories(Netmail());
    for (const auto& entry : fs::directory_iterator(Netmail())) fs::remove_all(entry.path());
  }
  std::vector<std::string> Environment() const {
    return {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + (dir_ / "c")};
  }
  Launch RunLaunch() const {
    Launch launch;
    launch.arguments = kOptions;
    launch.directory = dir_ / "work";
    launch.environment = Environment();
    return launch;
  }
  // The messages in the netmail directory by kind: ours (OurFault) and crashmail's
  // ("tossed <n>"). Anything else there, and a message that is not whole, fails the test.
  std::map<std::string, int> Messages() const {
    std::map<std::string, int> kinds;
    for (const auto& entry : fs::directory_iterator(Netmail())) {
      const std::string name = entry.path().filename();
      const std::size_t dot = name.find('.');
      const bool numbered = dot != std::string::npos && dot > 0 && name.substr(dot) == ".msg" &&
                            name.find_first_not_of("0123456789") == dot;
      if (!numbered || !entry.is_regular_file()) {
        ADD_FAILURE() << "not a numbered message: " << name;
        continue;
      }
      const std::string bytes = dir_.Read("c/gecho/netmail/" + name);
      const std::string from = Field(bytes, 0, 36);
      if (from.starts_with("Tossed ")) {
        const std::string kind = "tossed " + from.substr(7);
        EXPECT_NE(bytes.find("\rTossed body " + from.substr(7) + "\r"), std::string::npos)
            << name << " not whole";
        ++kinds[kind];
        continue;
      }
      std::string kind;
      EXPECT_EQ(OurFault(bytes, kind), "") << name;
      ++kinds[kind];
    }
    return kinds;
  }
  // Every netmail of one run is there at least `times` times.
  void ExpectEveryNetmail(const std::map<std::string, int>& kinds, int nodes, int times) const {
    EXPECT_GE(kinds.count("sysop") ? kinds.at("sysop") : 0, times) << "sysop";
    for (int n = 1; n <= nodes; ++n) {
      const std::string kind = "AreaFix 280/" + std::to_string(n);
      EXPECT_GE(kinds.count(kind) ? kinds.at(kind) : 0, times) << kind;
    }
  }
};

TEST_F(NetmailWritersRunTest, TwoRunsAtOnceLoseNoNetmail) {
  constexpr int kNodes = 80;
  WriteSystem(kNodes);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ClearNetmail();
    dir_.Write("c/gecho/gecho.log", "");
    const Launch launch = RunLaunch();
    int firstOutput = -1;
    int secondOutput = -1;
    const pid_t first = testing::StartProgram(launch, firstOutput);
    const pid_t second = testing::StartProgram(launch, secondOutput);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(testing::FinishProgram(launch, first, firstOutput).exitCode, 0);
    EXPECT_EQ(testing::FinishProgram(launch, second, secondOutput).exitCode, 0);
    EXPECT_EQ(Log().find("Unable to write netmail"), std::string::npos) << Log();
    const std::map<std::string, int> kinds = Messages();
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(kNodes + 1));
    for (const auto& [kind, count] : kinds) EXPECT_EQ(count, 2) << kind;
  }
}

TEST_F(NetmailWritersRunTest, EntriesThatAreNoMessagesAndTheLargestNumberOnlyUseUpTheirNumbers) {
  WriteSystem(3);
  // A run's four netmails get `numbers`; the entries there before stay as they were.
  const auto runExpecting = [this](const std::vector<std::string>& numbers) {
    dir_.Write("c/gecho/gecho.log", "");
    const Outcome run = testing::RunProgram(RunLaunch());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Log().find("Unable to write netmail"), std::string::npos) << Log();
    for (const std::string& number : numbers) {
      std::string kind;
      EXPECT_EQ(OurFault(dir_.Read("c/gecho/netmail/" + number + ".msg"), kind), "") << number;
    }
  };
  ClearNetmail();
  for (int n = 2; n <= 6; ++n) dir_.Write("c/gecho/netmail/" + std::to_string(n) + ".MSG", "");
  fs::create_directory(Netmail() / "7.msg");
  ASSERT_EQ(mkfifo((Netmail() / "8.msg").c_str(), 0644), 0);
  fs::create_symlink(Netmail() / "nowhere", Netmail() / "9.msg");
  runExpecting({"10", "11", "12", "13"});
  EXPECT_TRUE(fs::is_directory(Netmail() / "7.msg"));
  EXPECT_TRUE(fs::is_fifo(Netmail() / "8.msg"));
  EXPECT_TRUE(fs::is_symlink(Netmail() / "9.msg"));

  ClearNetmail();
  dir_.Write("c/gecho/netmail/2147483647.msg", "");
  dir_.Write("c/gecho/netmail/3.msg", "");
  runExpecting({"2", "4", "5", "6"});
  EXPECT_EQ(dir_.Read("c/gecho/netmail/2147483647.msg"), "");
  EXPECT_EQ(dir_.Read("c/gecho/netmail/3.msg"), "");
}

TEST_F(NetmailWritersRunTest, CrashmailTossingIntoTheDirectoryMeanwhileTakesNoNetmail) {
  if (!OnPath("crashmail")) GTEST_SKIP() << "crashmail is not installed";
  constexpr int kNodes = 60;
  constexpr int kTossed = 300;
  WriteSystem(kNodes);
  for (const char* d : {"cm/in", "cm/out", "cm/tmp", "cm/pkt"}) fs::create_directories(dir_ / d);
  dir_.Write("cm.prefs", testing::CrashmailPrefs(dir_ / "cm", "Tosser", kTosserAka) +
                             "NETMAIL \"NETMAIL\" " + kTosserAka + " MSG \"" + Netmail().string() +
                             "\"\n");
  std::vector<testing::PackedMessage> packed;
  for (int n = 1; n <= kTossed; ++n) {
    testing::PackedMessage m;
    m.origNode = 7, m.origNet = 280, m.destNode = 999, m.destNet = 280;
    m.attributes = 0x0001;
    m.dateTime = "21 Dec 93  14:05:33";
    m.to = "Tosser";
    m.from = "Tossed " + std::to_string(n);
    m.subject = "Hi";
    m.text = "\x01INTL 2:280/999 2:280/7\rTossed body " + std::to_string(n) + "\r";
    packed.push_back(m);
  }
  int rewritten = 0;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ClearNetmail();
    dir_.Write("c/gecho/gecho.log", "");
    dir_.Write("cm/in/0000000" + std::to_string(round) + ".pkt",
               testing::WritePacket({2, 280, 7, 0}, {2, 280, 999, 0}, packed));
    int tossed = -1;
    std::thread tosser([&] {
      tossed = RunCommand({"crashmail", "SETTINGS", dir_ / "cm.prefs", "TOSS", "NOSECURITY"}, {},
                          dir_.path(), dir_ / "crashmail.out");
    });
    Launch launch = RunLaunch();
    launch.errorsPath = dir_ / "morvane.err";
    const Outcome run = testing::RunProgram(launch);
    tosser.join();
    ASSERT_EQ(tossed, 0) << dir_.Read("crashmail.out");
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(Log().find("Unable to write netmail"), std::string::npos) << Log();
    const std::map<std::string, int> kinds = Messages();
    int ours = 0;
    int theirs = 0;
    for (const auto& [kind, count] : kinds) {
      EXPECT_EQ(count, 1) << kind;
      (kind.starts_with("tossed ") ? theirs : ours) += count;
    }
    // None of crashmail's is lost to us, and none of ours. Crashmail looks for a free number
    // with a stat and then creates its file there with O_TRUNC, over whatever took the number
    // in between: a netmail of ours saved in that moment is written over. The run reads every
    // netmail back at its end and writes those again, and stderr says which; having met
    // crashmail, it pauses and reads back again until a pass after a pause finds it quiet, so
    // a crashmail stalled between its stat and its create under load takes nothing either.
    EXPECT_EQ(theirs, kTossed);
    EXPECT_EQ(ours, kNodes + 1);
    ExpectEveryNetmail(kinds, kNodes, 1);
    std::istringstream lines(run.errors);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_NE(line.find(" was overwritten by another program, whose message stays there; it is "
                          "written again as C:\\GECHO\\NETMAIL\\"),
                std::string::npos)
          << line;
      ++rewritten;
    }
  }
  std::printf("netmails written again after crashmail wrote over them: %d\n", rewritten);
}

// The system calls a traced run makes from its first new netmail file on, as (name, number
// of that call among the run's calls of that name), in order.
std::vector<std::pair<std::string, int>> NetmailPathCalls(const std::string& trace) {
  std::vector<std::pair<std::string, int>> calls;
  std::map<std::string, int> seen;
  bool started = false;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    line.erase(0, line.find_first_not_of("0123456789 "));  // the process id of strace -f
    const std::size_t open = line.find('(');
    if (open == std::string::npos || line.starts_with("+++") || line.starts_with("---")) continue;
    const std::string name = line.substr(0, open);
    if (name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") != std::string::npos) {
      continue;
    }
    const int number = ++seen[name];
    started = started || line.find("O_TMPFILE") != std::string::npos;
    if (started) calls.emplace_back(name, number);
  }
  return calls;
}

class NetmailFaultsRunTest : public NetmailWritersRunTest {
 protected:
  static constexpr int kNodes = 1;

  void SetUp() override {
    NetmailWritersRunTest::SetUp();
    if (!OnPath("strace")) GTEST_SKIP() << "strace is not installed";
    WriteSystem(kNodes);
    ClearNetmail();
    ASSERT_EQ(Traced({"-o", dir_ / "trace.txt"}), 0) << dir_.Read("traced.out");
    calls_ = NetmailPathCalls(dir_.Read("trace.txt"));
    ASSERT_GT(calls_.size(), 10u) << dir_.Read("trace.txt");
  }
  // The binary with kOptions under strace with `options`.
  int Traced(const std::vector<std::string>& options) const {
    Launch launch = RunLaunch();
    launch.wrapper = {"/usr/bin/strace", "-f", "-qq"};
    launch.wrapper.insert(launch.wrapper.end(), options.begin(), options.end());
    // A sanitized build's leak check cannot run under a tracer.
    launch.environment.push_back("ASAN_OPTIONS=detect_leaks=0");
    launch.errorsPath = dir_ / "traced.out";
    return RunProgram(launch).exitCode;
  }
  // After a run that `fault` broke: nothing but whole numbered messages; then a run that is
  // let be writes every netmail.
  void CheckAndRunAgain(const std::string& fault) {
    SCOPED_TRACE(fault);
    Messages();
    const Outcome again = testing::RunProgram(RunLaunch());
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    ExpectEveryNetmail(Messages(), kNodes, 1);
    ClearNetmail();
  }

  std::vector<std::pair<std::string, int>> calls_;
};

TEST_F(NetmailFaultsRunTest, AKillAtAnySystemCallLeavesOnlyWholeNetmails) {
  for (const auto& [name, number] : calls_) {
    const std::string inject = name + ":signal=SIGKILL:when=" + std::to_string(number);
    Traced({"-o", "/dev/null", "-e", "trace=" + name, "-e", "inject=" + inject});
    CheckAndRunAgain("killed at " + inject);
  }
}

TEST_F(NetmailFaultsRunTest, AWriteErrorAtAnyCallThatWritesLeavesOnlyWholeNetmails) {
  // A full disk where room is asked for, an I/O error where a name or a close is written.
  const std::map<std::string, std::string> errors = {
      {"openat", "ENOSPC"}, {"write", "ENOSPC"}, {"pwrite64", "ENOSPC"}, {"linkat", "EIO"},
      {"close", "EIO"},     {"unlinkat", "EIO"}, {"renameat2", "EIO"},   {"ftruncate", "EIO"}};
  int injected = 0;
  for (const auto& [name, number] : calls_) {
    const auto error = errors.find(name);
    if (error == errors.end()) continue;
    const std::string inject = name + ":error=" + error->second + ":when=" + std::to_string(number);
    Traced({"-o", "/dev/null", "-e", "trace=" + name, "-e", "inject=" + inject});
    CheckAndRunAgain(inject);
    ++injected;
  }
  EXPECT_GT(injected, 10);
}

// The netmail directory on a FUSE file system that refuses unnamed files (bindfs over a
// directory of its own), where a netmail is written under a stand-in name: a kill at any
// system call may leave a stand-in, but nothing a tosser or mailer takes for a message, and
// the next run removes it.
class NetmailOnFuseRunTest : public NetmailFaultsRunTest {
 protected:
  void SetUp() override {
    if (!OnPath("bindfs")) GTEST_SKIP() << "bindfs is not installed";
    if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse to mount with";
    fs::create_directories(dir_ / "netmail.real");
    fs::create_directories(Netmail());
    if (RunCommand({"bindfs", dir_ / "netmail.real", Netmail().string()}, {}, dir_.path(),
                   dir_ / "bindfs.out") != 0) {
      GTEST_SKIP() << "bindfs cannot mount here: " << dir_.Read("bindfs.out");
    }
    mounted_ = true;
    NetmailFaultsRunTest::SetUp();
  }
  void TearDown() override {
    if (mounted_) {
      RunCommand({"fusermount", "-u", Netmail().string()}, {}, dir_.path(), dir_ / "bindfs.out");
    }
  }
  // The stand-ins in the netmail directory.
  int StandIns() const {
    int standIns = 0;
    for (const auto& entry : fs::directory_iterator(Netmail())) {
      const std::string name = entry.path().filename();
      standIns += name.starts_with(".morvane-") && name.ends_with(".tmp") ? 1 : 0;
    }
    return standIns;
  }

  bool mounted_ = false;
};

TEST_F(NetmailOnFuseRunTest, AKillLeavesAStandInThatTheNextRunRemoves) {
  const int probe = open(Netmail().c_str(), O_TMPFILE | O_RDWR, 0600);
  ASSERT_LT(probe, 0) << "bindfs took an unnamed file: nothing stands in here";
  int leftBehind = 0;
  for (const auto& [name, number] : calls_) {
    const std::string inject = name + ":signal=SIGKILL:when=" + std::to_string(number);
    SCOPED_TRACE(inject);
    Traced({"-o", "/dev/null", "-e", "trace=" + name, "-e", "inject=" + inject});
    const int standIns = StandIns();
    EXPECT_LE(standIns, 1);
    leftBehind += standIns;
    // The next run finds the stand-in of the killed one unlocked and removes it; what is left
    // is nothing but whole messages.
    const Outcome again = testing::RunProgram(RunLaunch());
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    ExpectEveryNetmail(Messages(), kNodes, 1);
    ClearNetmail();
  }
  std::printf("kills that left a stand-in for the next run to remove: %d of %zu\n", leftBehind,
              calls_.size());
  EXPECT_GT(leftBehind, 0) << "no kill came while a netmail was written";
}

}  // namespace
}  // namespace morvane::driver
