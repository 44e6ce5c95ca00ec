/*
 * Places coloured text on the screen, passes log lines on with the run's log file name, and ends
 * the run. Output records become stderr lines held in the warnings. A setup error goes through the
 * other methods: shown, logged, then stopped on.
 */
#include "driver/console.h"

#include <cstdint>
#include <utility>

#include "config/gecho_setup.h"
#include "driver/log.h"
#include "support/run_stop.h"

namespace morvane::driver {

void Console::PutAt(int column, int row, std::string_view text, int foreground, int background) {
  // Counts cells from 0 along the rows: column 1, row 6 gives 5 * 80 + 0 = 400. A negative result
  // is dropped before the cast to an unsigned type would make it huge.
  const long start = (static_cast<long>(row) - 1) * platform::Screen::kColumns + (column - 1);
  if (start < 0) return;
  const auto attribute = static_cast<std::uint8_t>(background * 16 + foreground);
  screen_.PutText(static_cast<std::size_t>(start), text, attribute);
}

void Console::Log(std::string_view text) { LogLine(dos_, logFileName_, text); }

platform::DosError Console::AppendToLog(std::string_view text) {
  return AppendLogLine(dos_, logFileName_, text);
}

platform::DosError Console::LogStart() { return LogStartLine(dos_, logFileName_); }

void Console::WriteLineAndLog(std::string_view line) {
  WriteLine(line);
  Log(line);
}

std::size_t Console::TellOutput(std::size_t index) {
  const RunOutput& output = outputs_.at(index);
  if (output.Lost()) {
    warnings_.AddEach(LostOutputLine(output));
  } else if (!output.written) {
    warnings_.AddEach(DeliveredElsewhereLine(output));
  }
  return index;
}

void Console::StopAt(int row, int exitCode, std::string reason, std::string path) {
  screen_.ShowCursor();
  screen_.GotoXY(1, row);
  StopRun(exitCode, std::move(reason), std::move(path));
}

void Console::StopOnSetupError(const config::GEchoSetup& setup) {
  PutAt(1, messageRow_, setup.ErrorMessage(), 12, 0);
  // Moves below the message, so the cursor StopAt shows does not sit on it.
  ++messageRow_;
  Log("ERROR: " + setup.ErrorMessage().str());
  StopAt(messageRow_, setup.ErrorCode(), setup.ErrorMessage().str());
}

}  // namespace morvane::driver
