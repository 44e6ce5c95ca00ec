/*
 * Turns the tally into table text and delivers it to MORVANE.RPT or the screen. Both row forms go
 * through RowLine, which sets the columns; they differ in how they write the count and whether
 * control bytes are replaced. SaveReportFile does the file work and only returns which step
 * failed. Its two callers decide what a failure means: WriteReportFile enters it in the ledger and
 * may stop the run, WriteReportFileInstead adds it to the entry of the sysop netmail.
 */
#include "driver/report.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <memory>
#include <utility>

#include "driver/failure_text.h"
#include "driver/run_outputs.h"
#include "platform/dos/dos.h"
#include "support/node_address.h"
#include "support/run_stop.h"
#include "support/strings.h"

namespace morvane::driver {
namespace {

constexpr std::string_view kUnableToWrite = "Unable to write Morvane.Rpt";

// Works in place, byte for byte, so the length and the columns stay as they are. Without the cast,
// bytes from 80h up would be negative where char is signed, and would turn into "?" as well.
void MakePrintable(char* text, std::size_t size) {
  for (char* c = text; c != text + size; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) *c = '?';
  }
}

// `text` cut or padded with blanks to `width` characters, at the end of `line`;
// with `printable`, as PrintableText shows it.
void AppendField(std::string& line, std::string_view text, std::size_t width, bool printable) {
  // Marks where the field begins, so that only its own bytes are made printable and padded. At
  // most `width` bytes are appended, so the blank count below cannot go negative: "FIDO.TEST" in
  // 45 columns gets 36.
  const std::size_t start = line.size();
  line.append(text.substr(0, width));
  if (printable) MakePrintable(line.data() + start, line.size() - start);
  line.append(start + width - line.size(), ' ');
}

// Columns 7 to 51 for the tag, 54 to 62 for the type, the sender from column 64.
std::string RowLine(std::string_view count, std::string_view tag, std::string_view type,
                    std::string_view sender, bool printable) {
  constexpr std::size_t kTagWidth = 45;
  constexpr std::size_t kTypeWidth = 9;
  std::string line;
  // The 5 is the blanks between the fields: two, two and one.
  line.reserve(count.size() + kTagWidth + kTypeWidth + sender.size() + 5);
  line.append(count).append("  ");
  AppendField(line, tag, kTagWidth, printable);
  line.append("  ");
  AppendField(line, type, kTypeWidth, printable);
  line.append(1, ' ').append(sender);
  return line;
}

std::string ReportFileText(const RunOptions& options, const RunCounters& counters,
                           const TallyTable& tally) {
  std::string text;
  auto add = [&text](std::string_view line) {
    text += line;
    text += "\r\n";
  };
  add(kTableHeading);
  add(TableRuleLine());
  for (const TallyRow& row : tally.Rows()) add(ReportFileRowLine(row));
  for (const std::string& line : OptionSummaryLines(options, counters)) add(line);
  return text;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string printable(text);
  MakePrintable(printable.data(), printable.size());
  return printable;
}

std::string TableRuleLine() { return std::string(78, '\xCD'); }

std::string CountField(std::int64_t value) {
  // 20 characters hold the longest 64-bit value with its sign, so the conversion cannot run out of
  // room.
  char text[3 + 20] = {' ', ' ', ' '};
  const char* const end = std::to_chars(text + 3, std::end(text), value).ptr;
  // At least one digit follows the three blanks, so `end - 4` never lies before `text`: 120 gives
  // " 120".
  return std::string(end - 4, end);
}

std::string ReportFileRowLine(const TallyRow& row) {
  char digits[10];
  char* const end = std::to_chars(std::begin(digits), std::end(digits), row.count).ptr;
  // A count of 7 gets three blanks. For 12345 the difference is -1, which would become a huge
  // length, so it is held at 0; that row then stands one column further right.
  std::string count(std::max(4 - (end - digits), std::ptrdiff_t{0}), ' ');
  count.append(std::begin(digits), end);
  return RowLine(count, row.areaTag, row.typeText,
                 row.origin.zone != 0 ? AddressText(row.origin) : "HMB BOARD?", true);
}

std::string SummaryRowLine(const TallyRow& row) {
  return RowLine(CountField(row.count), row.areaTag, row.typeText, AddressText(row.origin), false);
}

std::vector<std::string> OptionSummaryLines(const RunOptions& options,
                                            const RunCounters& counters) {
  std::vector<std::string> lines;
  // The option decides, not the counter: a set option with nothing done still gives a line with "
  // 0". The texts begin with two blanks to line up with the Area column.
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

std::vector<std::string> SummaryTableLines(const RunOptions& options, const RunCounters& counters,
                                           const TallyTable& tally) {
  std::vector<std::string> lines = {std::string(kTableHeading), TableRuleLine()};
  for (const TallyRow& row : tally.Rows()) lines.push_back(SummaryRowLine(row));
  for (std::string& line : OptionSummaryLines(options, counters)) lines.push_back(std::move(line));
  return lines;
}

namespace {

// Where writing the report file failed: the probe (kOpen) or a later step.
struct ReportFailure {
  // kNone means the report was written whole; `operation` has a meaning only beside another error.
  platform::DosError error = platform::dos_error::kNone;
  FileOperation operation = FileOperation::kOpen;
};

// Writes MORVANE.RPT, nothing on the console or in the log. A report cut off by a
// failed write or close is deleted again, so that none is taken for a whole one.
ReportFailure SaveReportFile(platform::Dos& dos, const RunOptions& options,
                             const RunCounters& counters, const TallyTable& tally) {
  // The probe only learns whether the report can be reached; a missing file is
  // fine. A directory, FIFO or device of that name is refused here (5).
  std::unique_ptr<platform::DosFile> file;
  const platform::DosError probe =
      dos.Open(kReportFileName, platform::open_mode::kReadDenyNone, file);
  // Success and "file not found" go on; higher numbers, such as 3 for a missing path, end here
  // before anything is created.
  if (probe > platform::dos_error::kFileNotFound) return {probe, FileOperation::kOpen};
  // Lets go of the probe's file before the same name is created.
  file.reset();

  const std::string text = ReportFileText(options, counters, tally);
  // A failed create returns without the delete below, so whatever stands under that name is not
  // removed here.
  if (const platform::DosError error = dos.Create(kReportFileName, file)) {
    return {error, FileOperation::kCreate};
  }
  ReportFailure failure{file->Write(text.data(), text.size()), FileOperation::kWrite};
  // The close counts as part of the writing: its error makes the report a failed one even after a
  // good write.
  if (failure.error == 0) failure = {file->Close(), FileOperation::kClose};
  if (failure.error != 0) {
    // The file object must go first, so that the delete does not meet a file still open.
    file.reset();
    static_cast<void>(dos.Delete(kReportFileName));  // the failure that matters is the one kept
  }
  return failure;
}

// Why the report file could not be written, in words.
std::string ReasonOf(platform::Dos& dos, const ReportFailure& failure) {
  // A failed probe is explained by looking at the name itself, as in "not a plain file"; a later
  // step has only its error number, as in "disk write error (DOS error 101)".
  return failure.operation == FileOperation::kOpen
             ? FailureReason(dos, kReportFileName, Wanted::kFileToWrite, failure.error)
             : DosErrorWords(failure.error);
}

}  // namespace

void WriteReportFile(Console& console, const RunOptions& options, const RunCounters& counters,
                     const TallyTable& tally) {
  console.WriteLine("Writing MORVANE.RPT.");
  platform::Dos& dos = console.dos();
  const ReportFailure failure = SaveReportFile(dos, options, counters, tally);
  RunOutput output;
  output.kind = OutputKind::kReport;
  output.dosPath = kReportFileName;
  output.hostPath = dos.HostPath(kReportFileName);
  output.written = failure.error == 0;
  output.error = failure.error;
  if (!output.written) output.reason = ReasonOf(dos, failure);
  // Must come before the branches below: StopRun ends the run, and the ledger would miss the
  // failure.
  console.NoteOutput(std::move(output));
  if (failure.error != 0 && failure.operation == FileOperation::kOpen) {
    console.WriteLineAndLog(kUnableToWrite);
    return;
  }
  // The ledger's line has told what failed; the run ends with its DOS error.
  if (failure.error != 0) StopRun(failure.error);
}

void WriteReportFileInstead(Console& console, const RunOptions& options,
                            const RunCounters& counters, const TallyTable& tally,
                            RunOutput& sysopReport) {
  platform::Dos& dos = console.dos();
  const ReportFailure failure = SaveReportFile(dos, options, counters, tally);
  const std::string place = PlaceText(dos, kReportFileName);
  if (failure.error == 0) {
    // Only the place is set: `written` and `error` go on telling of the netmail, which did fail.
    sysopReport.deliveredIn = place;
  } else {
    // Appends to the netmail's own reason, so the caller must have filled that in first. The
    // report file's error number is not kept in the entry, only its words.
    sysopReport.reason += "; nor " + place + ": " + ReasonOf(dos, failure);
  }
}

void ShowSummary(Console& console, const RunOptions& options, const RunCounters& counters,
                 const TallyTable& tally) {
  console.WriteLine("");
  for (const std::string& line : SummaryTableLines(options, counters, tally)) {
    console.WriteLine(line);
  }
}

}  // namespace morvane::driver
