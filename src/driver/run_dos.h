// The DOS services as a run reaches them: those it was handed, except that the
// screen is brought up to date before every pause, so that a terminal or a
// transcript shows what the run has written while it waits for another
// program, and that the waits for another program's lock are kept for the
// lines main writes to stderr.
//
// Threading: every call but Sleep and LockWaited goes straight to the inner
// services and is as safe as they are; those two come from the run's thread
// only (the lock waits of the Hudson base).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_wrapper.h"
#include "platform/screen/screen.h"

namespace morvane::driver {

class RunDos final : public platform::DosWrapper {
 public:
  // A wait longer than this is told on stderr.
  static constexpr std::chrono::milliseconds kToldWait{1000};

  // `inner` and `screen` outlive the services.
  RunDos(platform::Dos& inner, platform::Screen& screen) : DosWrapper(inner), screen_(screen) {}

  void Sleep(std::chrono::milliseconds duration) override;
  void LockWaited(std::string_view path, std::chrono::milliseconds waited, bool gaveUp) override;

  // One line per file whose lock was waited for longer than kToldWait, in the order first
  // waited for: "morvane: waited 14.2 s for the lock on C:\GECHO\MSGBASE\MSGINFO.BBS
  // (/srv/fido/c/GECHO/MSGBASE/MSGINFO.BBS), which another program held".
  std::vector<std::string> LockWaitLines();

 private:
  struct LongWaits {
    std::string path;
    int count = 0;
    int givenUp = 0;
    std::chrono::milliseconds total{0};
    std::chrono::milliseconds longest{0};
  };

  platform::Screen& screen_;
  std::vector<LongWaits> longWaits_;
};

}  // namespace morvane::driver
