#include "driver/run.h"

#include <new>
#include <string>
#include <utility>

#include "config/gecho_setup.h"
#include "driver/bad_message_scan.h"
#include "driver/command_line.h"
#include "driver/console.h"
#include "driver/disconnect_requests.h"
#include "driver/duplicate_notices.h"
#include "driver/hudson_board_scan.h"
#include "driver/report.h"
#include "driver/run_state.h"
#include "driver/run_warnings.h"
#include "driver/sysop_netmail.h"
#include "driver/tally.h"
#include "platform/dos/dos.h"
#include "platform/screen/screen.h"
#include "support/run_stop.h"

namespace morvane::driver {

namespace {

// Returned when too little memory is free at the start; an allocation that fails later gives
// kExitOutOfMemory instead.
constexpr int kExitInsufficientMemory = 250;
// What the tally needs; the start-up check makes sure this much memory is free.
constexpr std::uint64_t kTallyBlockSize = 59000;

void ShowBanner(Console& console) {
  console.screen().ClearScreen();
  std::string title(kProgramTitle);
  console.PutAt(1, 1, title + " \xFA Badmessage path tracker \xFA", 14, 0);
  console.PutAt(1, 2, "Copyright (C) 2026 The Morvane developers", 11, 0);
  const platform::DosVersion version = console.dos().Version();
  console.PutAt(1, 3,
                "Running on MS-DOS Version " + std::to_string(version.major) + "." +
                    std::to_string(version.minor) + ", No MultiTasker",
                11, 0);
  // The banner fills rows 1 to 3 and row 4 stays blank, so the first message lands on row 5.
  console.SetMessageRow(5);
}

void TakePaths(const config::GEchoSetup& setup, RunPaths& paths) {
  paths.badMsgPath = setup.BadMsgPath();
  paths.netmailPath = setup.NetmailPath();
  paths.hudsonPath = setup.HudsonPath();
}

// Only the low byte of the setup's value counts, and 0 falls back to colour 3: 0x0107 gives 7,
// 0x0100 gives 3.
void SetConsoleColour(Console& console, const config::GEchoSetup& setup) {
  const int colour = setup.ConsoleColour() & 0xFF;
  console.screen().SetTextColor(colour == 0 ? 3 : colour);
}

// The reports the options ask for: the netmails, and MORVANE.RPT or the sysop's netmail.
void WriteReports(Console& console, const RunOptions& options, RunCounters& counters,
                  const TallyTable& tally, config::GEchoSetup& setup, NetmailDirectory& netmails) {
  if (options.notifySenders) WriteDuplicateNotifications(console, counters, tally, setup, netmails);
  if (options.disconnect) WriteAreaFixRequests(console, counters, tally, setup, netmails);
  if (!options.notify) {
    WriteReportFile(console, options, counters, tally);
    return;
  }
  // A netmail that could not be written leaves the report in the file instead.
  const std::size_t sysopReport =
      WriteSysopNetmail(console, options, counters, tally, setup, netmails);
  RunOutput& output = console.outputs().at(sysopReport);
  if (!output.written) WriteReportFileInstead(console, options, counters, tally, output);
  console.TellOutput(sysopReport);
}

// The run's steps in their fixed order; a step that ends the run early returns
// its exit code or throws RunStop.
int RunSteps(Console& console, std::span<const std::string_view> parameters,
             RunCounters& counters) {
  platform::Screen& screen = console.screen();
  screen.HideCursor();
  RunOptions options;
  RunPaths paths;
  config::GEchoSetup setup(console.dos());

  if (const std::uint64_t free = console.dos().FreeMemory(); free < kTallyBlockSize) {
    console.Warn(NoMemoryLine("the tally", free, kTallyBlockSize));
    screen.ClearScreen();
    constexpr std::string_view kInsufficient = "Insuffecient memory";
    console.PutAt(1, 1, kInsufficient, 7, 0);
    screen.ShowCursor();
    StopRun(kExitInsufficientMemory, std::string(kInsufficient));
  }
  ShowBanner(console);
  if (!ParseCommandLine(parameters, options)) {
    bool helpAsked = false;
    for (const std::string_view word : UnknownParameters(parameters)) {
      if (IsHelpWord(word)) {
        helpAsked = true;
      } else {
        console.Warn(UnknownOptionLine(word));
      }
    }
    if (helpAsked) {
      for (std::string& line : HelpEnvironmentLines(console.dos())) console.Warn(std::move(line));
    }
    ShowHelp(console);
    screen.GotoXY(1, 19);
    screen.ShowCursor();
    return 0;
  }
  screen.SetBiosOutput(options.biosOutput);
  console.observer().OptionsTaken(options);

  TallyTable tally;
  setup.ReadSetup();
  if (setup.ErrorCode() > 0) {
    console.Warn(SetupFailureLine(console.dos(), setup));
    console.StopOnSetupError(setup);
  }
  TakePaths(setup, paths);
  console.SetLogFile(setup.LogFileName());
  SetConsoleColour(console, setup);
  if (const platform::DosError error = console.LogStart()) {
    console.Warn(LogFailureLine(console.dos(), setup.LogFileName(), error));
  }

  // The scans, each counting into the tally.
  // The host's limits are read once, here, and handed to the scan.
  const platform::HostLimits limits = console.dos().Limits();
  ScanBadMessageDir(console, options, counters, paths.badMsgPath,
                    ScanThreads(console.dos().GetEnv("MORVANE_THREADS"), limits), limits, tally);
  ScanHudsonBoards(console, options, counters, paths.hudsonPath, setup.BadBoard(1),
                   setup.BadBoard(2), tally);

  if (tally.Count() > 1) tally.Sort(1, tally.Count());
  console.observer().TallySorted(tally);
  NetmailDirectory netmails;
  netmails.path = paths.netmailPath.str();
  console.dos().ReleaseTimeSlice();

  try {
    WriteReports(console, options, counters, tally, setup, netmails);
  } catch (const RunStop&) {
    // A run stopped after some netmails were saved still makes sure of those.
    RewriteOverwrittenNetmails(console, netmails);
    throw;
  }
  ShowSummary(console, options, counters, tally);

  console.WriteLine("");
  console.WriteLine("Done.");
  // A log that went away during the run (rotated, say) is told as at the start.
  if (const platform::DosError error = console.AppendToLog("Done.")) {
    console.Warn(LogFailureLine(console.dos(), setup.LogFileName(), error));
  }
  // As late as can be, so that only a netmail overwritten in the last moments is lost.
  RewriteOverwrittenNetmails(console, netmails);
  screen.ShowCursor();
  // Every step has been done; a run that lost an output it had to make says so.
  return console.outputs().ExitCode();
}

}  // namespace

RunResult Run(const RunContext& context, std::span<const std::string_view> parameters) {
  Console console(context.dos, context.screen, context.observer);
  RunResult result;
  try {
    result.exitCode = RunSteps(console, parameters, result.counters);
  } catch (RunStop& stop) {
    result.exitCode = stop.exitCode;
    result.stop = std::move(stop);
  } catch (const std::bad_alloc&) {
    result.exitCode = kExitOutOfMemory;
    result.outOfMemory = true;
  }
  console.WarnOfLockWaits();
  result.warnings = console.warnings().Take();
  result.outputs = console.outputs().Take();
  return result;
}

}  // namespace morvane::driver
