/*
 * Works out the run's exit code from its ledger of outputs and words the stderr line for one
 * output at a time. The exit code follows the first lost entry in the order tried, so later losses
 * do not change it. The line builders share Described for what the output was and Place for where
 * it belongs. They do not check the output's state, so the caller must pick the line that fits.
 */
#include "driver/run_outputs.h"

#include <algorithm>

namespace morvane::driver {
namespace {

// What the output was, as a line names it: "the duplicate notice to 2:280/1.0 \"...\"".
std::string Described(const RunOutput& output) {
  std::string text;
  // The report and a Hudson message return at once, as they have neither addressee nor subject;
  // the three netmail kinds go on to the shared ending.
  switch (output.kind) {
    case OutputKind::kReport:
      return "the report";
    case OutputKind::kHudsonDeletion:
      return "message " + std::to_string(output.number) + " on board " +
             std::to_string(output.board);
    case OutputKind::kSysopReport:
      text = "the sysop report";
      break;
    case OutputKind::kDuplicateNotice:
      text = "the duplicate notice";
      break;
    case OutputKind::kAreaFixRequest:
      text = "the AreaFix request";
      break;
  }
  if (output.to) text += " to " + AddressText(*output.to);
  // This must stay ahead of the line that quotes the subject, so that a password is not printed.
  if (output.kind == OutputKind::kAreaFixRequest) return text + " (its subject is the password)";
  return text + " \"" + output.subject + "\"";
}

std::string Place(const RunOutput& output) {
  std::string text = output.dosPath;
  if (!output.hostPath.empty()) text.append(" (").append(output.hostPath).append(")");
  return text;
}

}  // namespace

std::string_view OutputKindName(OutputKind kind) {
  switch (kind) {
    case OutputKind::kReport:
      return "report";
    case OutputKind::kSysopReport:
      return "sysop-report";
    case OutputKind::kDuplicateNotice:
      return "duplicate-notice";
    case OutputKind::kAreaFixRequest:
      return "areafix-request";
    case OutputKind::kHudsonDeletion:
      return "hudson-deletion";
  }
  // Reached only with a value that is none of the enumerators.
  return "";
}

platform::DosError RunOutputs::FirstLostError() const {
  const auto lost = std::find_if(outputs_.begin(), outputs_.end(),
                                 [](const RunOutput& output) { return output.Lost(); });
  if (lost == outputs_.end()) return platform::dos_error::kNone;
  // An output can be lost with no error set. General failure stands in for it, so that the loss
  // still gives an exit code other than 0.
  return lost->error != platform::dos_error::kNone ? lost->error
                                                   : platform::dos_error::kGeneralFailure;
}

int RunOutputs::ExitCode() const {
  const platform::DosError error = FirstLostError();
  // Codes up to 255 pass unchanged; 256 and above become general failure, because an exit status
  // may keep only the low byte and 256 would then read as 0.
  return error <= 0xFF ? static_cast<int>(error) : platform::dos_error::kGeneralFailure;
}

std::string LostOutputLine(const RunOutput& output) {
  if (output.kind == OutputKind::kHudsonDeletion) {
    std::string line = "morvane: cannot delete " + Described(output) +
                       " of the Hudson message base in " + Place(output);
    return output.reason.empty() ? line : line + ": " + output.reason;
  }
  std::string line = "morvane: lost " + Described(output) + ": cannot ";
  if (output.kind == OutputKind::kReport) {
    line += "write " + Place(output);
  } else {
    // A filled rewrittenFrom means the netmail had been saved once before, so the line speaks of
    // writing it again and ends with the path it had.
    line += (output.rewrittenFrom.empty() ? "write it in " : "write it again in ") + Place(output);
  }
  line += ": " + output.reason;
  if (!output.rewrittenFrom.empty()) {
    line += " (another program had overwritten it as " + output.rewrittenFrom + ")";
  }
  return line;
}

std::string DeliveredElsewhereLine(const RunOutput& output) {
  return "morvane: " + Described(output) + " could not be written in " + Place(output) + ": " +
         output.reason + "; the report is in " + output.deliveredIn + " instead";
}

// Expects dosPath to hold the new place already, with the old one in rewrittenFrom.
std::string RewrittenLine(const RunOutput& output) {
  return "morvane: " + Described(output) + " written as " + output.rewrittenFrom +
         " was overwritten by another program, whose message stays there; it is written again "
         "as " +
         Place(output);
}

}  // namespace morvane::driver
