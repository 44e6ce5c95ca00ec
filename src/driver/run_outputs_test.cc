// The ledger of a run's outputs: what each netmail and the report leave in it, the exit code
// a lost one gives and the stderr line it has.
#include "driver/run_outputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/testing/in_process_run.h"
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

// Every other step is done as before; the exit code is the DOS error of the first output lost,
// and each lost output has its line.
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
