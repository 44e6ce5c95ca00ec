// A Hudson base in a temporary folder reached as drive H: through the host's DOS services,
// for the tests of the area.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "msgarea/hudson/hudson_area.h"
#include "platform/dos/posix_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/temp_dir.h"
#include "testing/hudson_base.h"

namespace morvane::msgarea::hudson::testing {

class HudsonFixture : public ::testing::Test {
 protected:
  // The host folder of the base "H:\HMB\".
  std::filesystem::path Base() const { return dir_.path() / "HMB"; }
  std::string File(const char* name) const { return fixtures::ReadBytes(Base() / name); }

  // An area on `board` of the base, located but not opened, reached through `dos`
  // (the host's, unless a test puts faults in its way).
  static std::unique_ptr<HudsonArea> Area(platform::Dos& dos, int board,
                                          HudsonSettings settings = {}) {
    auto area = std::make_unique<HudsonArea>(dos, std::move(settings));
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", board);
    area->SetLocation(std::string(digits) + "H:\\HMB\\");
    return area;
  }
  // The same, opened.
  static std::unique_ptr<HudsonArea> Open(platform::Dos& dos, int board,
                                          HudsonSettings settings = {}) {
    auto area = Area(dos, board, std::move(settings));
    EXPECT_EQ(area->OpenArea(), 0);
    return area;
  }
  std::unique_ptr<HudsonArea> Area(int board, HudsonSettings settings = {}) {
    return Area(host_, board, std::move(settings));
  }
  std::unique_ptr<HudsonArea> Open(int board, HudsonSettings settings = {}) {
    return Open(host_, board, std::move(settings));
  }

  platform::testing::TempDir dir_;
  platform::HostDos host_{platform::testing::HostRootAsDriveC({{'H', dir_.path().string()}})};
};

}  // namespace morvane::msgarea::hudson::testing
