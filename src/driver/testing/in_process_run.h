// A whole run in the test's own process: a scratch directory whose c/ folder is
// drive C: and whose work/ folder is the current directory, GE naming
// C:\GECHO, real files reached through a FakeHost with a fixed clock under a FaultDos, and an
// in-memory screen. Fast enough for end-to-end tests of every run step; what a
// step needs on disk is written into dir() before Run.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "driver/run.h"
#include "platform/dos/posix_dos.h"
#include "platform/screen/cp437.h"
#include "platform/screen/screen_dump.h"
#include "platform/screen/text_screen.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/temp_dir.h"

namespace morvane::driver::testing {

// The clock of every in-process run: 2 Jan 2026, 12:00:05.
inline constexpr platform::DosDate kFixedNow{2026, 1, 2, 12, 0, 5, 0};

class InProcessRun {
 public:
  InProcessRun() {
    fake_.SetEnv("GE", "C:\\GECHO");
    fake_.SetNow(kFixedNow);
  }

  const platform::testing::TempDir& dir() const { return dir_; }
  // The host the run sees (environment, clock, free memory), and the fault layer on it.
  platform::testing::FakeHost& host() { return fake_; }
  platform::testing::FaultDos& dos() { return dos_; }
  platform::TextScreen& screen() { return screen_; }

  RunResult Run(const std::vector<std::string_view>& parameters) {
    return driver::Run({dos_, screen_}, parameters);
  }

  // The visible page as MORVANE_SCREEN_DUMP receives it.
  std::string ScreenDump() {
    const platform::GlyphTable utf8 = platform::Cp437ToUtf8();
    platform::ScreenDumpFile dump(dir_ / "screen.txt", utf8);
    if (dump.Write(screen_) != 0) return "";
    return dir_.Read("screen.txt");
  }

 private:
  static std::filesystem::path Made(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    return folder;
  }

  platform::testing::TempDir dir_;
  platform::testing::ScopedCurrentDir work_{Made(dir_.path() / "work")};
  platform::HostDos host_{platform::DriveMap{{'C', Made(dir_.path() / "c").string()}}};
  platform::testing::FakeHost fake_{host_};
  platform::testing::FaultDos dos_{fake_};
  platform::TextScreen screen_;
};

}  // namespace morvane::driver::testing
