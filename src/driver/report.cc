#include "driver/report.h"

#include <memory>
#include <utility>

#include "driver/log.h"
#include "platform/dos/dos.h"
#include "platform/screen/screen.h"
#include "support/node_address.h"
#include "support/run_stop.h"
#include "support/strings.h"

namespace morvane::driver {
namespace {

constexpr std::string_view kUnableToWrite = "Unable to write Morvane.Rpt";

// Columns 7 to 51 for the tag, 54 to 62 for the type, the sender from column 64.
std::string RowLine(std::string_view count, std::string_view tag, std::string_view type,
                    std::string_view sender) {
  std::string line(count);
  line += "  ";
  line += support::PadRight(tag, ' ', 45);
  line += "  ";
  line += support::PadRight(type, ' ', 9);
  line += ' ';
  line += sender;
  return line;
}

std::string ReportFileText(const TallyTable& tally, const RunState& state) {
  std::string text;
  auto add = [&text](std::string_view line) {
    text += line;
    text += "\r\n";
  };
  add(kTableHeading);
  add(TableRuleLine());
  for (const TallyRow& row : tally.Rows()) add(ReportFileRowLine(row));
  for (const std::string& line : OptionSummaryLines(state)) add(line);
  return text;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string printable(text);
  for (char& c : printable) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return printable;
}

std::string TableRuleLine() { return std::string(78, '\xCD'); }

std::string CountField(std::int64_t value) {
  const std::string text = "   " + std::to_string(value);
  return text.substr(text.size() - 4);
}

std::string ReportFileRowLine(const TallyRow& row) {
  std::string count = std::to_string(row.count);
  if (count.size() < 4) count.insert(0, 4 - count.size(), ' ');
  return RowLine(count, PrintableText(row.areaTag), PrintableText(row.typeText),
                 row.origin.zone != 0 ? AddressText(row.origin) : "HMB BOARD?");
}

std::string SummaryRowLine(const TallyRow& row) {
  return RowLine(CountField(row.count), row.areaTag, row.typeText, AddressText(row.origin));
}

std::vector<std::string> OptionSummaryLines(const RunState& state) {
  const RunOptions& options = state.options;
  const RunCounters& counters = state.counters;
  std::vector<std::string> lines;
  auto add = [&lines](bool option, std::int64_t counter, std::string_view text) {
    if (option) lines.push_back(CountField(counter) + std::string(text));
  };
  add(options.killDuplicates, counters.duplicatesKilled, "  Duplicate message have been deleted.");
  add(options.killSecurity, counters.securityKilled,
      "  Messages with security violations have been deleted.");
  add(options.killUnknown, counters.unknownKilled,
      "  Messages from unknown areas have been deleted.");
  add(options.notifySenders, counters.notificationsWritten,
      "  Duplicate Notifications have been written.");
  add(options.disconnect, counters.disconnectsWritten, "  Disconnect messages have been written.");
  return lines;
}

std::vector<std::string> SummaryTableLines(const TallyTable& tally, const RunState& state) {
  std::vector<std::string> lines = {std::string(kTableHeading), TableRuleLine()};
  for (const TallyRow& row : tally.Rows()) lines.push_back(SummaryRowLine(row));
  for (std::string& line : OptionSummaryLines(state)) lines.push_back(std::move(line));
  return lines;
}

void WriteReportFile(const TallyTable& tally, const RunState& state) {
  platform::Screen& screen = platform::TheScreen();
  platform::Dos& dos = platform::TheDos();
  screen.WriteLine("Writing MORVANE.RPT.");

  // The probe only learns whether the report can be reached; a missing file is
  // fine. A directory, FIFO or device of that name is refused here (5).
  std::unique_ptr<platform::DosFile> file;
  const platform::DosError probe =
      dos.Open(kReportFileName, platform::open_mode::kReadDenyNone, file);
  if (probe > platform::dos_error::kFileNotFound) {
    screen.WriteLine(kUnableToWrite);
    LogLine(state.paths.logFileName, kUnableToWrite);
    return;
  }
  file.reset();

  const std::string text = ReportFileText(tally, state);
  StopOnIoError(dos.Create(kReportFileName, file), FileOperation::kCreate, kReportFileName);
  FileOperation operation = FileOperation::kWrite;
  platform::DosError error = file->Write(text.data(), text.size());
  if (error == 0) {
    operation = FileOperation::kClose;
    error = file->Close();
  }
  if (error != 0) {
    // No cut-off report is left behind to be taken for a whole one.
    file.reset();
    static_cast<void>(dos.Delete(kReportFileName));  // the stop names the failure that matters
    StopOnIoError(error, operation, kReportFileName);
  }
}

void ShowSummary(const TallyTable& tally, const RunState& state) {
  platform::Screen& screen = platform::TheScreen();
  screen.WriteLine("");
  for (const std::string& line : SummaryTableLines(tally, state)) screen.WriteLine(line);
}

}  // namespace morvane::driver
