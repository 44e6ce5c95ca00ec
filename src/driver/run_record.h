// The run record (MORVANE_JSON): one UTF-8 JSON document of what the run saw,
// did and lost. Every refused message goes into the file as the scans take it,
// so that nothing is held per message; what only the end knows follows it. The
// document appears under its name on every exit: a normal end, a stop, the
// help, and one of the signals whose handler restores the terminal.
//
// Threading: the run's own thread, as its observer; the signal ending runs in
// the handler on that thread.
#pragma once

#include <signal.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>

#include "driver/run.h"
#include "driver/run_observer.h"
#include "platform/dos/dos.h"
#include "platform/record/record_file.h"
#include "platform/screen/cp437.h"
#include "support/spilling_counter.h"

namespace morvane::driver {

class RunRecord final : public RunObserver {
 public:
  // Starts the record of a run that began at `started` in the file `path`.
  RunRecord(std::string path, std::chrono::system_clock::time_point started);
  ~RunRecord() override;
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;

  // Makes this record the one that the terminal's signals end (SetSignalEnding).
  void EndOnSignals();

  void OptionsTaken(const RunOptions& options) override;
  void MessageMet(const MetMessage& message) override;
  void DeletionsCarried(std::size_t count) override;
  void TallySorted(const TallyTable& tally) override;

  // Ends the record of the run that gave `result` at `ended`; `warnings` are
  // the stderr lines the run wrote, `dos` leads its DOS paths to host paths.
  void Finish(const RunResult& result, std::span<const std::string> warnings, platform::Dos& dos,
              std::chrono::system_clock::time_point ended);
  // The stderr line of a record that could not be written; empty when it was.
  std::string FailureLine() const;

  // From the signal handler: the record of a run ended by signal `number`.
  void EndBySignal(int number) noexcept;

 private:
  // How far the document has come, which decides how a signal ends it.
  enum Stage : sig_atomic_t { kStarted, kMessages, kBreakdown, kScanned };
  struct Pending {
    std::uint64_t offset;  // of the "false" of its "deleted"
    std::uint8_t killedAs;
  };

  // `cp437` in UTF-8: itself, or its text in `room`.
  std::string_view AsUtf8(std::string_view cp437, std::string& room) const;
  std::string Utf8(std::string_view cp437) const;
  void Count(std::uint8_t killedAs);
  void Put(std::string_view part);
  void Enter(Stage stage);
  // The tally (null without one), then the breakdown of every message counted.
  void CloseScans(const TallyTable* tally);

  platform::RecordFile file_;
  std::int64_t utcOffset_ = 0;  // seconds east of UTC, taken at the start
  platform::GlyphTable text_;   // code page 437 as the record writes it
  // A part being written and the texts of a message, kept for their room.
  std::string part_;
  std::string area_;
  std::string type_;
  std::string key_;  // the breakdown key of a message
  bool firstMessage_ = true;
  std::size_t carried_ = 0;
  std::deque<Pending> pending_;  // queued and not yet carried: at most the queue's slots
  // The counted messages per area, type and sender: the three texts, each
  // ended by a NUL (which no text holds), so that byte order is their order.
  SpillingCounter breakdown_;
  std::array<std::atomic<std::int32_t>, 3> killed_{};
  volatile Stage stage_ = kStarted;
};

}  // namespace morvane::driver
