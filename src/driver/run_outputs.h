// Every output a run made or tried: MORVANE.RPT, the netmails and the Hudson
// messages an option asked to delete. The run keeps one ledger of them, in the
// order tried; the exit code and the stderr line of each output that was lost
// come from it, and main hands it on with the run's result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"
#include "support/node_address.h"

namespace morvane::driver {

enum class OutputKind { kReport, kSysopReport, kDuplicateNotice, kAreaFixRequest, kHudsonDeletion };

// "report", "sysop-report", "duplicate-notice", "areafix-request", "hudson-deletion".
std::string_view OutputKindName(OutputKind kind);

struct RunOutput {
  OutputKind kind = OutputKind::kReport;
  std::optional<NodeAddress> to;  // the node a netmail is for; none for the report and Hudson
  // A netmail's subject. Empty for an AreaFix request, whose subject is the node's password
  // and goes nowhere but into the netmail, and for the report and Hudson.
  std::string subject;
  // "C:\GECHO\NETMAIL\12.MSG" once numbered, the netmail directory while none was named,
  // "MORVANE.RPT", the directory of the Hudson base.
  std::string dosPath;
  std::string hostPath;     // where dosPath leads on the host; empty where it leads nowhere
  std::int32_t number = 0;  // the netmail's or the Hudson message's number; 0 when none
  int board = 0;            // the Hudson message's board
  bool written = false;     // whole under its final name (a Hudson message: deleted)
  platform::DosError error = platform::dos_error::kNone;  // why it was not written
  std::string reason;                                     // the same in words
  // A sysop report that no netmail holds: the place of the MORVANE.RPT that holds it instead.
  std::string deliveredIn;
  // A netmail saved again after another program overwrote its file: the DOS path it had before.
  std::string rewrittenFrom;

  bool Lost() const { return !written && deliveredIn.empty(); }
};

// Used by the run's own thread only.
class RunOutputs {
 public:
  // Adds `output` at the end; the index it answers stays valid for the run.
  std::size_t Add(RunOutput output) {
    outputs_.push_back(std::move(output));
    return outputs_.size() - 1;
  }
  RunOutput& at(std::size_t index) { return outputs_.at(index); }
  std::span<const RunOutput> All() const { return outputs_; }
  std::vector<RunOutput> Take() { return std::move(outputs_); }

  // The DOS error of the first output lost; 0 when nothing was lost.
  platform::DosError FirstLostError() const;
  // The exit code that error gives: the DOS error number (a status that is none gives
  // general failure, 31); 0 when nothing was lost.
  int ExitCode() const;

 private:
  std::vector<RunOutput> outputs_;
};

// The stderr line of a lost output: "morvane: lost the duplicate notice to 2:280/1.0 \"Duplicate
// messages Report\": not written in C:\GECHO\NETMAIL\ (/srv/fido/c/GECHO/NETMAIL): disk full
// (DOS error 39)".
std::string LostOutputLine(const RunOutput& output);

// The stderr line of a sysop report that MORVANE.RPT holds instead of a netmail.
std::string DeliveredElsewhereLine(const RunOutput& output);

// The stderr line of a netmail saved again because another program overwrote its file.
std::string RewrittenLine(const RunOutput& output);

}  // namespace morvane::driver
