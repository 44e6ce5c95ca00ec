// What a run tells whoever follows it as it goes (the run record): the options
// it took, every refused message in the order the scans take them, the
// deletions the BadMessage scan has carried out, and the tally once sorted.
// Every call comes from the run's own thread, in the order of the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "driver/run_state.h"
#include "driver/tally.h"

namespace morvane::driver {

// The kill counters a deletion raised, as bits.
enum KilledAs : std::uint8_t {
  kKilledAsDuplicate = 1,
  kKilledAsSecurity = 2,
  kKilledAsUnknown = 4,
};

// A refused message as a scan took it.
struct MetMessage {
  enum class Source { kBadMessage, kHudson };
  Source source = Source::kBadMessage;
  std::string_view name;  // the BadMessage file's entry name
  int board = 0;          // the Hudson board and message number
  std::int32_t number = 0;
  const CurrentMessage* current = nullptr;  // the area, type and sender the scan read
  bool counted = false;                     // false for a message passed over (from GEcho to GEcho)
  // A Hudson message: the counters its deletion raised, 0 when it stays. A
  // BadMessage file: the counter its queued deletion raises once carried out
  // (DeletionsCarried), 0 when none was asked.
  std::uint8_t killedAs = 0;
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // The options of a run that goes on past its command line.
  virtual void OptionsTaken(const RunOptions& /*options*/) {}
  virtual void MessageMet(const MetMessage& /*message*/) {}
  // The BadMessage deletions queued in this scan that are done, `count` of
  // them, strictly in the order queued (a file another program deleted first
  // is done too). The rest stay.
  virtual void DeletionsCarried(std::size_t /*count*/) {}
  // The tally after the scans, sorted, in the order of the report.
  virtual void TallySorted(const TallyTable& /*tally*/) {}
};

// The observer of a run nobody follows.
inline RunObserver& NoRunObserver() {
  static RunObserver none;
  return none;
}

}  // namespace morvane::driver
