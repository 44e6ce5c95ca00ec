/*
 * Flushes the screen ahead of each pause and keeps totals of long lock waits per path, which it
 * later words as lines for stderr. Both overrides still pass their call on to DosWrapper.
 * LockWaited fills longWaits_ during the run; LockWaitLines only reads it, so a second call gives
 * the same lines again.
 */
#include "driver/run_dos.h"

#include <algorithm>
#include <cstdio>

#include "driver/failure_text.h"

namespace morvane::driver {
namespace {

// "14.2 s".
std::string Seconds(std::chrono::milliseconds duration) {
  char text[32];
  // Integer division cuts and does not round: 14290 ms is 142 tenths, shown as "14.2 s".
  const long long tenths = duration.count() / 100;
  std::snprintf(text, sizeof text, "%lld.%lld s", tenths / 10, tenths % 10);
  return text;
}

}  // namespace

void RunDos::Sleep(std::chrono::milliseconds duration) {
  screen_.Flush();
  DosWrapper::Sleep(duration);
}

void RunDos::LockWaited(std::string_view path, std::chrono::milliseconds waited, bool gaveUp) {
  DosWrapper::LockWaited(path, waited, gaveUp);
  // A wait of exactly 1000 ms is not kept.
  if (waited <= kToldWait) return;
  auto waits = std::find_if(longWaits_.begin(), longWaits_.end(),
                            [path](const LongWaits& kept) { return kept.path == path; });
  if (waits == longWaits_.end()) {
    longWaits_.push_back({std::string(path)});
    // push_back may move the storage and makes the old end iterator invalid, so the new entry is
    // looked up afresh before its counts are raised.
    waits = longWaits_.end() - 1;
  }
  ++waits->count;
  if (gaveUp) ++waits->givenUp;
  waits->total += waited;
  waits->longest = std::max(waits->longest, waited);
}

std::vector<std::string> RunDos::LockWaitLines() {
  std::vector<std::string> lines;
  for (const LongWaits& waits : longWaits_) {
    const std::string place = PlaceText(*this, waits.path);
    if (waits.count == 1 && waits.givenUp == 0) {
      lines.push_back("morvane: waited " + Seconds(waits.total) + " for the lock on " + place +
                      ", which another program held");
    } else if (waits.count == 1) {
      // With a single wait the total is that wait's own length.
      lines.push_back("morvane: gave up waiting for the lock on " + place + " after " +
                      Seconds(waits.total) + ": another program held it all that time");
    } else {
      std::string line = "morvane: waited " + std::to_string(waits.count) +
                         " times for the lock on " + place +
                         ", which another program held: " + Seconds(waits.total) +
                         " in all, the longest " + Seconds(waits.longest);
      if (waits.givenUp > 0) {
        line += ", giving up " + std::to_string(waits.givenUp) + " of them";
      }
      lines.push_back(std::move(line));
    }
  }
  return lines;
}

}  // namespace morvane::driver
