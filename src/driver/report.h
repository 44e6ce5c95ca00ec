// The tally as a table, in the report file MORVANE.RPT and as the summary on the
// screen: a heading, a rule, one line per tally row and one line per delete or
// notify option given, with its counter. The sysop netmail uses the same lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/console.h"
#include "driver/run_outputs.h"
#include "driver/run_state.h"
#include "driver/tally.h"

namespace morvane::driver {

inline constexpr std::string_view kReportFileName = "MORVANE.RPT";
inline constexpr std::string_view kTableHeading =
    "Msgs  Area                                           Type      From";

// 78 bytes 0xCD, the double horizontal line of the PC character set.
std::string TableRuleLine();

// A number in four characters: the last four of three blanks and the decimal text,
// so 7 is "   7" and 12345 is "2345".
std::string CountField(std::int64_t value);

// A row of the report file: the count right-aligned in at least four characters
// (a wider one whole), the sender "HMB BOARD?" when its zone is 0, every byte
// below 20h and 7Fh of the tag and the type as "?".
std::string ReportFileRowLine(const TallyRow& row);
// Tags and types come from the messages, written by remote nodes. In a text file or
// a netmail their control bytes would move the cursor of whoever reads it, or end a
// line and start a kludge or an AreaFix command of their own: every byte below 20h
// and 7Fh shows as "?".
std::string PrintableText(std::string_view text);

// A row of the summary and the sysop netmail: the count in CountField, the sender
// always as its address, the tag and the type as read (the screen draws every byte
// as a glyph).
std::string SummaryRowLine(const TallyRow& row);

// One line per delete or notify option that is set, whatever its counter.
std::vector<std::string> OptionSummaryLines(const RunOptions& options, const RunCounters& counters);

// The heading, the rule, the rows in SummaryRowLine form and the option lines.
std::vector<std::string> SummaryTableLines(const RunOptions& options, const RunCounters& counters,
                                           const TallyTable& tally);

// Writes MORVANE.RPT in the current directory, with CR LF line ends, and puts it in
// the console's ledger of outputs. When the file cannot be reached the console and
// the log say so and the run goes on; a failure to create, write or close it once it
// could be reached ends the run with the DOS error number, after deleting what a
// failed write or close left.
void WriteReportFile(Console& console, const RunOptions& options, const RunCounters& counters,
                     const TallyTable& tally);

// When the sysop netmail could not be written: MORVANE.RPT as a run without NOTIFY
// writes it, but without a line on the console or in the log, whose lines stay
// those of the NOTIFY run. `sysopReport`, the ledger's entry of the netmail, learns
// where the report went, or why it could not go there either; nothing here ends the run.
void WriteReportFileInstead(Console& console, const RunOptions& options,
                            const RunCounters& counters, const TallyTable& tally,
                            RunOutput& sysopReport);

// Writes an empty line and SummaryTableLines to the console at its cursor.
void ShowSummary(Console& console, const RunOptions& options, const RunCounters& counters,
                 const TallyTable& tally);

}  // namespace morvane::driver
