// The ledger of a run's outputs: what each netmail and the report leave in it, the exit code
// a lost one gives and the stderr line it has.
#include "driver/run_outputs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "driver/testing/in_process_run.h"
#include "platform/dos/dos_wrapper.h"
#include "platform/screen/text_screen.h"
#include "testing/bad_message.h"
#include "testing/node_files.h"
#include "testing/setup_record.h"

namespace morvane::driver {
namespace {

class RunOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fields_.badMsgPath = "C:\\GECHO\\BAD\\";
    fields_.netmailPath = "C:\\GECHO\\NETMAIL\\";
    fields_.logFileName = "C:\\GECHO\\GECHO.LOG";
    run_.dir().Write("c/gecho/gecho.log", "");
    run_.dir().Write("c/gecho/netmail/1.msg", "");
    fixtures::WriteNodeFiles(run_.dir().path() / "c/gecho", {{{1, 105, 42, 0}, "SECRET"}});
    Bad("1.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:FIDO.TEST\r");
    Bad("2.MSG", "FROM: 1:105/42\rTYPE: Unknown area\rAREA:OS2PROG\r");
  }
  void Bad(const std::string& name, std::string_view text) {
    run_.dir().Write("c/gecho/bad/" + name, fixtures::BadMessageBytes(text));
  }
  RunResult Run(const std::vector<std::string_view>& parameters) {
    run_.dir().Write("c/gecho/setup.ge", fixtures::SetupBytes(fields_));
    return run_.Run(parameters);
  }
  std::string Host(std::string_view relative) const { return run_.dir() / relative; }
  // A run on `dos`, a wrapper of the run's own services.
  RunResult RunOn(platform::Dos& dos, const std::vector<std::string_view>& parameters) {
    run_.dir().Write("c/gecho/setup.ge", fixtures::SetupBytes(fields_));
    platform::TextScreen screen;
    return driver::Run({dos, screen}, parameters);
  }
  // The system as SetUp left it, after a run.
  void TearDownRun() {
    std::filesystem::remove_all(run_.dir().path() / "c/gecho/netmail");
    std::filesystem::remove_all(run_.dir().path() / "c/gecho/bad");
    SetUp();
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  testing::InProcessRun run_;
  fixtures::SetupFields fields_;
};

TEST_F(RunOutputsTest, EveryNetmailAndTheReportAreInTheLedgerInTheOrderWritten) {
  const RunResult result = Run({"N-SYSOP", "DISCONNECT", "NOTIFY"});
  ASSERT_EQ(result.exitCode, 0) << StopLine(result);
  EXPECT_EQ(result.warnings, std::vector<std::string>{});
  struct Expected {
    OutputKind kind;
    NodeAddress to;
    std::string subject;
    int number;
  };
  const Expected expected[] = {
      {OutputKind::kDuplicateNotice, {2, 280, 1, 0}, "Duplicate messages Report", 2},
      // The password stays in the netmail alone.
      {OutputKind::kAreaFixRequest, {1, 105, 42, 0}, "", 3},
      {OutputKind::kSysopReport, fields_.address, "Bad messages Report", 4},
  };
  ASSERT_EQ(result.outputs.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const RunOutput& output = result.outputs[i];
    const Expected& e = expected[i];
    SCOPED_TRACE(OutputKindName(e.kind));
    EXPECT_EQ(output.kind, e.kind);
    ASSERT_TRUE(output.to.has_value());
    EXPECT_EQ(*output.to, e.to);
    EXPECT_EQ(output.subject, e.subject);
    EXPECT_EQ(output.number, e.number);
    EXPECT_EQ(output.dosPath, "C:\\GECHO\\NETMAIL\\" + std::to_string(e.number) + ".MSG");
    EXPECT_EQ(output.hostPath, Host("c/gecho/netmail/" + std::to_string(e.number) + ".msg"));
    EXPECT_TRUE(output.written);
    EXPECT_EQ(output.error, 0);
    EXPECT_FALSE(output.Lost());
  }
}

TEST_F(RunOutputsTest, TheReportFileIsAnOutputToo) {
  const RunResult result = Run({});
  ASSERT_EQ(result.exitCode, 0);
  ASSERT_EQ(result.outputs.size(), 1u);
  EXPECT_EQ(result.outputs[0].kind, OutputKind::kReport);
  EXPECT_EQ(result.outputs[0].dosPath, "MORVANE.RPT");
  EXPECT_EQ(result.outputs[0].hostPath, Host("work/MORVANE.RPT"));
  EXPECT_TRUE(result.outputs[0].written);
}

// Every other step is done as in a run that loses nothing; the exit code is the DOS error of
// the first output lost, and each lost output has its line.
TEST_F(RunOutputsTest, LostOutputsEndTheRunWithTheFirstOnesDosError) {
  std::filesystem::create_directory(run_.dir().path() / "work/MORVANE.RPT");
  run_.dos().Fail(platform::testing::Operation::kCreateUnnamed, platform::dos_error::kAccessDenied);
  const RunResult result = Run({"N-SYSOP", "DISCONNECT"});
  EXPECT_EQ(result.exitCode, platform::dos_error::kAccessDenied) << StopLine(result);
  EXPECT_FALSE(result.stop.has_value());
  const std::string netmail = "C:\\GECHO\\NETMAIL\\ (" + Host("c/gecho/netmail") + "): ";
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{
                "morvane: lost the duplicate notice to 2:280/1.0 \"Duplicate messages Report\": "
                "cannot write it in " +
                    netmail + "no permission",
                "morvane: lost the report: cannot write MORVANE.RPT (" + Host("work/MORVANE.RPT") +
                    "): not a plain file"}));
  ASSERT_EQ(result.outputs.size(), 3u);
  EXPECT_TRUE(result.outputs[0].Lost());
  EXPECT_TRUE(result.outputs[1].written);  // the AreaFix request, after the failure
  EXPECT_TRUE(result.outputs[2].Lost());
  EXPECT_EQ(result.outputs[2].error, platform::dos_error::kAccessDenied);
  EXPECT_TRUE(run_.dir().Exists("c/gecho/netmail/2.msg"));
  EXPECT_NE(run_.dir().Read("c/gecho/gecho.log").find("Done."), std::string::npos);
}

// Two notices to one node (its rows apart in the table) that are both lost have a line each.
TEST_F(RunOutputsTest, EachLostOutputHasItsLineAlsoWhenTwoReadAlike) {
  Bad("2.MSG", "FROM: 2:280/2\rTYPE: Duplicate\rAREA:OTHER\r");
  Bad("3.MSG", "FROM: 2:280/1\rTYPE: Duplicate\rAREA:THIRD\r");
  std::filesystem::remove_all(run_.dir().path() / "c/gecho/netmail");
  const RunResult result = Run({"N-SYSOP"});
  EXPECT_EQ(result.exitCode, platform::dos_error::kPathNotFound);
  const std::string lost = "\": cannot write it in C:\\GECHO\\NETMAIL\\ (" +
                           Host("c/gecho/NETMAIL") + "): no such directory";
  const std::string to = "morvane: lost the duplicate notice to 2:280/";
  EXPECT_EQ(result.warnings,
            (std::vector<std::string>{to + "1.0 \"Duplicate messages Report" + lost,
                                      to + "2.0 \"Duplicate messages Report" + lost,
                                      to + "1.0 \"Duplicate messages Report" + lost}));
}

// Another program in the netmail directory: it does `act` when this program begins its
// `when`th netmail, before that netmail's file is made, or, with `opening`, when this program
// opens that file first.
class OtherWriter : public platform::DosWrapper {
 public:
  OtherWriter(platform::Dos& inner, int when, std::function<void()> act, std::string opening = {})
      : DosWrapper(inner), when_(when), act_(std::move(act)), opening_(std::move(opening)) {}
  platform::DosError CreateUnnamed(std::string_view directory,
                                   std::unique_ptr<platform::DosFile>& file) override {
    if (++calls_ == when_) act_();
    return DosWrapper::CreateUnnamed(directory, file);
  }
  platform::DosError Open(std::string_view path, std::uint8_t mode,
                          std::unique_ptr<platform::DosFile>& file) override {
    if (!opening_.empty() && path.ends_with(opening_)) {
      opening_.clear();
      act_();
    }
    return DosWrapper::Open(path, mode, file);
  }

 private:
  int calls_ = 0;
  const int when_;
  std::function<void()> act_;
  std::string opening_;
};

// A netmail that another program wrote over is written again, the same, under the next free
// number, and the other program's message stays; a netmail the mailer took or marked is left.
TEST_F(RunOutputsTest, ANetmailAnotherProgramWroteOverIsWrittenAgain) {
  const std::string other = std::string(190, 'x') + "\x01MSGID: 2:280/7 00000001\rtheirs\r";
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> act;  // on the duplicate notice, 2.msg
    bool rewritten;
  };
  const Case cases[] = {
      {"another message over it", [&](const std::string& path) { WriteFile(path, other); }, true},
      {"cut to nothing", [&](const std::string& path) { WriteFile(path, ""); }, true},
      {"taken by the mailer", [](const std::string& path) { std::filesystem::remove(path); },
       false},
      {"marked sent by the mailer",
       [](const std::string& path) {
         std::string bytes = ReadFile(path);
         bytes[186] = static_cast<char>(bytes[186] | 0x08);
         WriteFile(path, bytes);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDownRun();
    const std::string notice = Host("c/gecho/netmail/2.msg");
    std::string written;
    // The sysop report is the third netmail: the notice is saved by then.
    OtherWriter writer(run_.dos(), 3, [&] {
      written = ReadFile(notice);
      c.act(notice);
    });
    const RunResult result = RunOn(writer, {"N-SYSOP", "DISCONNECT", "NOTIFY"});
    EXPECT_EQ(result.exitCode, 0) << StopLine(result);
    ASSERT_EQ(result.outputs.size(), 3u);
    const RunOutput& output = result.outputs[0];
    EXPECT_TRUE(output.written);
    if (!c.rewritten) {
      EXPECT_EQ(result.warnings, std::vector<std::string>{});
      EXPECT_EQ(output.number, 2);
      EXPECT_FALSE(run_.dir().Exists("c/gecho/netmail/5.msg"));
      continue;
    }
    EXPECT_EQ(output.number, 5);
    EXPECT_EQ(output.rewrittenFrom, "C:\\GECHO\\NETMAIL\\2.MSG");
    EXPECT_EQ(run_.dir().Read("c/gecho/netmail/5.msg"), written);
    EXPECT_NE(ReadFile(notice), written);  // the other program's, as it left it
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{
                  "morvane: the duplicate notice to 2:280/1.0 \"Duplicate messages Report\" "
                  "written as C:\\GECHO\\NETMAIL\\2.MSG was overwritten by another program, "
                  "whose message stays there; it is written again as "
                  "C:\\GECHO\\NETMAIL\\5.MSG (" +
                  Host("c/gecho/netmail/5.msg") + ")"});
  }
}

// A run that stops after a netmail was saved (here for a missing node index) still reads it back.
TEST_F(RunOutputsTest, ARunThatStopsStillWritesAgainWhatWasWrittenOver) {
  std::filesystem::remove(run_.dir().path() / "c/gecho/NODEFILE.GEX");
  const std::string notice = Host("c/gecho/netmail/2.msg");
  std::string written;
  OtherWriter writer(
      run_.dos(), 0,
      [&] {
        written = ReadFile(notice);
        WriteFile(notice, "");
      },
      "NODEFILE.GEX");
  const RunResult result = RunOn(writer, {"N-SYSOP", "DISCONNECT"});
  EXPECT_EQ(result.exitCode, 255);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(run_.dir().Read("c/gecho/netmail/3.msg"), written);
  ASSERT_EQ(result.outputs.size(), 1u);
  EXPECT_EQ(result.outputs[0].number, 3);
}

// A run that met another program in the netmail directory (here one that took the number the
// AreaFix request wanted) pauses and reads its netmails back again until a pass after a pause
// finds none written over and no new message; one that met nobody does not pause.
TEST_F(RunOutputsTest, AfterMeetingAnotherWriterTheRunPausesAndReadsBackAgain) {
  run_.host().SetSleepReal(false);
  const RunResult alone = Run({"N-SYSOP", "DISCONNECT", "NOTIFY"});
  EXPECT_EQ(alone.exitCode, 0) << StopLine(alone);
  EXPECT_EQ(run_.host().Sleeps(), 0);

  TearDownRun();
  const std::string notice = Host("c/gecho/netmail/2.msg");
  const std::string other = std::string(190, 'x') + "\x01MSGID: 2:280/7 00000001\rtheirs\r";
  std::string written;
  OtherWriter taking(run_.dos(), 2, [&] { WriteFile(Host("c/gecho/netmail/3.msg"), other); });
  // Another program that found 2 free before the notice was saved writes there in the pause.
  class LateWriter : public platform::DosWrapper {
   public:
    LateWriter(platform::Dos& inner, std::function<void()> act)
        : DosWrapper(inner), act_(std::move(act)) {}
    void Sleep(std::chrono::milliseconds duration) override {
      if (act_) std::exchange(act_, nullptr)();
      DosWrapper::Sleep(duration);
    }

   private:
    std::function<void()> act_;
  } late(taking, [&] {
    written = ReadFile(notice);
    WriteFile(notice, other);
  });
  const RunResult result = RunOn(late, {"N-SYSOP", "DISCONNECT", "NOTIFY"});
  EXPECT_EQ(result.exitCode, 0) << StopLine(result);
  ASSERT_EQ(result.outputs.size(), 3u);
  EXPECT_EQ(result.outputs[0].number, 6);
  EXPECT_EQ(result.outputs[0].rewrittenFrom, "C:\\GECHO\\NETMAIL\\2.MSG");
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(run_.dir().Read("c/gecho/netmail/6.msg"), written);
  EXPECT_EQ(result.warnings.size(), 1u);
  // The pause after the AreaFix request found 3 taken, and the one after the rewrite.
  EXPECT_EQ(run_.host().Sleeps(), 2);
}

// Written again, a netmail can still be lost: then it is a lost output like any other.
TEST_F(RunOutputsTest, ANetmailThatCannotBeWrittenAgainIsLost) {
  const std::string notice = Host("c/gecho/netmail/2.msg");
  OtherWriter writer(run_.dos(), 3, [&] { WriteFile(notice, ""); });
  run_.dos().Fail(platform::testing::Operation::kCreateUnnamed, platform::dos_error::kAccessDenied,
                  1, 3);
  const RunResult result = RunOn(writer, {"N-SYSOP", "DISCONNECT", "NOTIFY"});
  EXPECT_EQ(result.exitCode, platform::dos_error::kAccessDenied);
  EXPECT_EQ(result.warnings,
            std::vector<std::string>{
                "morvane: lost the duplicate notice to 2:280/1.0 \"Duplicate messages Report\": "
                "cannot write it again in C:\\GECHO\\NETMAIL\\ (" +
                Host("c/gecho/netmail") +
                "): no permission (another program had overwritten it as "
                "C:\\GECHO\\NETMAIL\\2.MSG)"});
  // Nothing more on the screen or in the log than the run's own lines.
  EXPECT_EQ(run_.dir().Read("c/gecho/gecho.log").find("Unable"), std::string::npos);
}

RunOutput Tried(bool written, platform::DosError error, std::string deliveredIn = {}) {
  RunOutput output;
  output.written = written;
  output.error = error;
  output.deliveredIn = std::move(deliveredIn);
  return output;
}

TEST(RunOutputsLedgerTest, TheFirstLostOutputGivesTheExitCode) {
  RunOutputs outputs;
  EXPECT_EQ(outputs.ExitCode(), 0);
  outputs.Add(Tried(true, 0));
  EXPECT_EQ(outputs.ExitCode(), 0);
  outputs.Add(Tried(false, 1001));  // a status of the message area, no DOS error number
  outputs.Add(Tried(false, platform::dos_error::kDiskWriteError));
  EXPECT_EQ(outputs.FirstLostError(), 1001);
  EXPECT_EQ(outputs.ExitCode(), platform::dos_error::kGeneralFailure);
  RunOutputs delivered;
  delivered.Add(Tried(false, platform::dos_error::kPathNotFound, "MORVANE.RPT"));
  EXPECT_EQ(delivered.ExitCode(), 0);
  delivered.Add(Tried(false, 0));  // lost without a reason known
  EXPECT_EQ(delivered.ExitCode(), platform::dos_error::kGeneralFailure);
}

}  // namespace
}  // namespace morvane::driver
