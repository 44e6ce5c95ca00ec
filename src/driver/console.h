// The run's console: the PC screen, GEcho's log, the row the next status
// message goes to and the lines kept for stderr, over the DOS services and the
// screen the run was handed. Every run step writes, logs, warns and stops
// through it.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/run_dos.h"
#include "driver/run_observer.h"
#include "driver/run_outputs.h"
#include "platform/dos/dos.h"
#include "platform/screen/screen.h"

namespace morvane::config {
class GEchoSetup;
}

namespace morvane::driver {

// Lines for stderr, each beginning "morvane: ", that say what the screen, the log
// and the exit code cannot: which host file failed and why. They wait for the end
// of the run, so that they never break into the live screen; a line is kept once.
class Warnings {
 public:
  void Add(std::string line) {
    if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) {
      lines_.push_back(std::move(line));
    }
  }
  // A line of its own even when it reads as one before (two netmails lost alike, say).
  void AddEach(std::string line) { lines_.push_back(std::move(line)); }
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  std::vector<std::string> lines_;
};

class Console {
 public:
  // `dos`, `screen` and `observer` outlive the console.
  Console(platform::Dos& dos, platform::Screen& screen, RunObserver& observer = NoRunObserver())
      : dos_(dos, screen), screen_(screen), observer_(observer) {}

  // The files, the environment and the clock of the run: `dos` as RunDos shows it.
  platform::Dos& dos() { return dos_; }
  // The screen itself, for the cursor and the colours.
  platform::Screen& screen() const { return screen_; }
  // Whoever follows the run (the run record).
  RunObserver& observer() const { return observer_; }

  // Writes `text` into video memory from `column`, `row` (from 1) in the colour
  // `foreground` on `background`. No clipping: text runs on into the next row,
  // and the console cursor does not move.
  void PutAt(int column, int row, std::string_view text, int foreground, int background);
  // The text at the cursor, then CR LF.
  void WriteLine(std::string_view text) { screen_.WriteLine(text); }

  // GEcho's log file, named by the setup; until it is set nothing is logged.
  void SetLogFile(std::string_view logFileName) { logFileName_ = logFileName; }
  // A stamped line in the log (LogLine).
  void Log(std::string_view text);
  // Log that answers the DOS error of opening the log when it cannot be opened.
  [[nodiscard]] platform::DosError AppendToLog(std::string_view text);
  // The run's start line in the log (LogStartLine): the error of opening the log
  // when it cannot be opened.
  [[nodiscard]] platform::DosError LogStart();
  // The same line on the console and in the log.
  void WriteLineAndLog(std::string_view line);

  // A line for stderr once the run is over (Warnings).
  void Warn(std::string line) { warnings_.Add(std::move(line)); }
  // Adds the lines of the long lock waits of the run (RunDos), once its steps are over.
  void WarnOfLockWaits() {
    for (std::string& line : dos_.LockWaitLines()) Warn(std::move(line));
  }
  Warnings& warnings() { return warnings_; }

  // An output the run made or tried, into the ledger; a lost one, or a sysop report that
  // MORVANE.RPT holds instead, gets its stderr line now. Answers its index in the ledger.
  std::size_t NoteOutput(RunOutput output) { return TellOutput(outputs_.Add(std::move(output))); }
  // The stderr line of the ledger's output `index`, for one whose fate was settled after it was
  // added (a sysop report and its MORVANE.RPT). Answers `index`.
  std::size_t TellOutput(std::size_t index);
  RunOutputs& outputs() { return outputs_; }

  // The row of the screen a setup error is shown in.
  int MessageRow() const { return messageRow_; }
  void SetMessageRow(int row) { messageRow_ = row; }

  // Ends the run with `exitCode`, the cursor shown at the start of `row`; the
  // stop carries `reason`, what was shown, and the DOS path `path` it concerns.
  [[noreturn]] void StopAt(int row, int exitCode, std::string reason = {}, std::string path = {});
  // The fatal stop for setup errors: the setup's message at the message row and
  // in the log, its error code as exit code.
  [[noreturn]] void StopOnSetupError(const config::GEchoSetup& setup);

 private:
  RunDos dos_;
  platform::Screen& screen_;
  RunObserver& observer_;
  std::string logFileName_;
  int messageRow_ = 1;
  Warnings warnings_;
  RunOutputs outputs_;
};

}  // namespace morvane::driver
