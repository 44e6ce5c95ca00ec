#include "driver/run.h"

#include <new>
#include <string>
#include <utility>

#include "config/gecho_setup.h"
#include "driver/bad_message_scan.h"
#include "driver/command_line.h"
#include "driver/disconnect_requests.h"
#include "driver/duplicate_notices.h"
#include "driver/hudson_board_scan.h"
#include "driver/log.h"
#include "driver/report.h"
#include "driver/run_state.h"
#include "driver/run_warnings.h"
#include "driver/screen_output.h"
#include "driver/sysop_netmail.h"
#include "driver/tally.h"
#include "platform/dos/dos.h"
#include "platform/screen/screen.h"
#include "support/run_stop.h"

namespace morvane::driver {

namespace {

constexpr int kExitInsufficientMemory = 250;
// What the tally needs; the start-up check makes sure this much memory is free.
constexpr std::uint64_t kTallyBlockSize = 59000;

void ShowBanner(RunState& state) {
  platform::TheScreen().ClearScreen();
  std::string title(kProgramTitle);
  WriteAt(1, 1, title + " \xFA Badmessage path tracker \xFA", 14, 0);
  WriteAt(1, 2, "Copyright (C) 2026 The Morvane developers", 11, 0);
  const platform::DosVersion version = platform::TheDos().Version();
  WriteAt(1, 3,
          "Running on MS-DOS Version " + std::to_string(version.major) + "." +
              std::to_string(version.minor) + ", No MultiTasker",
          11, 0);
  state.messageRow = 5;
}

// The fatal stop for setup errors: the message on the screen and in the log, the
// setup's error code as exit code.
[[noreturn]] void StopOnSetupError(const config::GEchoSetup& setup, RunState& state) {
  platform::Screen& screen = platform::TheScreen();
  WriteAt(1, state.messageRow, setup.ErrorMessage(), 12, 0);
  ++state.messageRow;
  LogLine(state.paths.logFileName, "ERROR: " + setup.ErrorMessage().str());
  screen.ShowCursor();
  screen.GotoXY(1, state.messageRow);
  StopRun(setup.ErrorCode());
}

void TakePaths(const config::GEchoSetup& setup, RunPaths& paths) {
  paths.badMsgPath = setup.BadMsgPath();
  paths.netmailPath = setup.NetmailPath();
  paths.hudsonPath = setup.HudsonPath();
  paths.logFileName = setup.LogFileName();
}

void SetConsoleColour(const config::GEchoSetup& setup) {
  const int colour = setup.ConsoleColour() & 0xFF;
  platform::TheScreen().SetTextColor(colour == 0 ? 3 : colour);
}

// The run's steps in their fixed order; a step that ends the run early returns
// its exit code or throws RunStop.
int RunSteps(std::span<const std::string_view> parameters, RunState& state) {
  platform::Screen& screen = platform::TheScreen();
  screen.HideCursor();
  config::GEchoSetup setup(platform::TheDos());

  if (platform::TheDos().FreeMemory() < kTallyBlockSize) {
    screen.ClearScreen();
    WriteAt(1, 1, "Insuffecient memory", 7, 0);
    screen.ShowCursor();
    return kExitInsufficientMemory;
  }
  ShowBanner(state);
  if (!ParseCommandLine(parameters, state.options)) {
    for (const std::string_view word : UnknownParameters(parameters)) {
      state.warnings.Add(UnknownOptionLine(word));
    }
    ShowHelp();
    screen.GotoXY(1, 19);
    screen.ShowCursor();
    return 0;
  }
  screen.SetBiosOutput(state.options.biosOutput);

  TallyTable tally;
  setup.ReadSetup();
  if (setup.ErrorCode() > 0) {
    state.warnings.Add(SetupFailureLine(setup));
    StopOnSetupError(setup, state);
  }
  TakePaths(setup, state.paths);
  SetConsoleColour(setup);
  if (const platform::DosError error = LogStartLine(state.paths.logFileName)) {
    state.warnings.Add(LogFailureLine(state.paths.logFileName, error));
  }

  // The scans, each counting into the tally. A BadMessage directory that is not
  // there is scanned as an empty one; the user learns of it on stderr.
  if (std::string line = BadMessageDirectoryLine(state.paths.badMsgPath); !line.empty()) {
    state.warnings.Add(std::move(line));
  }
  ScanBadMessageDir(state, tally);
  ScanHudsonBoards(setup.BadBoard(1), setup.BadBoard(2), state, tally);

  if (tally.Count() > 1) tally.Sort(1, tally.Count());
  state.areaIdText = "F" + state.paths.netmailPath.str();
  platform::TheDos().ReleaseTimeSlice();

  // The reports the options ask for, then the summary.
  if (state.options.notifySenders) WriteDuplicateNotifications(tally, setup, state);
  if (state.options.disconnect) {
    const bool indexLoaded = WriteAreaFixRequests(tally, setup, state);
    if (setup.Failure().openError != 0) {
      state.warnings.Add(NodeFileFailureLine(setup));
    }
    if (!indexLoaded) StopOnSetupError(setup, state);
  }
  if (state.options.notify) {
    // The report is never lost: a netmail that could not be written leaves it in
    // the file instead.
    if (!WriteSysopNetmail(tally, state, setup)) WriteReportFileInstead(tally, state);
  } else {
    WriteReportFile(tally, state);
  }
  ShowSummary(tally, state);

  screen.WriteLine("");
  screen.WriteLine("Done.");
  // A log that went away during the run (rotated, say) is told as at the start.
  if (const platform::DosError error = AppendLogLine(state.paths.logFileName, "Done.")) {
    state.warnings.Add(LogFailureLine(state.paths.logFileName, error));
  }
  screen.ShowCursor();
  return 0;
}

}  // namespace

RunResult Run(const RunContext& context, std::span<const std::string_view> parameters) {
  platform::ScopedDos useDos(context.dos);
  platform::ScopedScreen useScreen(context.screen);
  RunState state;
  RunResult result;
  try {
    result.exitCode = RunSteps(parameters, state);
  } catch (RunStop& stop) {
    result.exitCode = stop.exitCode;
    result.stop = std::move(stop);
  } catch (const std::bad_alloc&) {
    result.exitCode = kExitOutOfMemory;
    result.outOfMemory = true;
  }
  result.warnings = state.warnings.Take();
  return result;
}

}  // namespace morvane::driver
