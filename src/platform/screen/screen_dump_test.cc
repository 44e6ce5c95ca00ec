#include "platform/screen/screen_dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace morvane::platform {
namespace {

namespace fs = std::filesystem;

class ScreenDumpTest : public testing::Test {
 protected:
  void SetUp() override {
    directory_ =
        fs::temp_directory_path() / ("screen_dump_test." + std::to_string(::getpid()) + "." +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void WriteAt(int column, int row, std::string_view text) {
    std::size_t index = static_cast<std::size_t>((row - 1) * Screen::kColumns + (column - 1));
    for (const char c : text) screen_.PutCell(index++, Cell{static_cast<std::uint8_t>(c), 0x1E});
  }

  fs::path directory_;
  const GlyphTable utf8_ = Cp437ToUtf8();
  TextScreen screen_;
};

TEST_F(ScreenDumpTest, TwentyFiveLinesOfRowTextInUtf8) {
  WriteAt(1, 1, "Morvane v1.02 \xFA Badmessage path tracker \xFA   ");
  WriteAt(3, 3, "\xC9\xCD\xBB");
  WriteAt(1, 25, std::string(80, '-'));
  screen_.PutCell(2000, Cell{'!', 0x07});  // past the page: not dumped
  const fs::path path = directory_ / "screen.txt";
  ScreenDumpFile dump(path.string(), utf8_);
  ASSERT_EQ(dump.Write(screen_), 0);
  EXPECT_EQ(Read(path), "Morvane v1.02 · Badmessage path tracker ·\n\n  ╔═╗\n" +
                            std::string(21, '\n') + std::string(80, '-') + "\n");
}

TEST_F(ScreenDumpTest, ReplacesAnOldDumpAndLeavesNoTemporaryFile) {
  const fs::path path = directory_ / "screen.txt";
  { std::ofstream(path) << "an old dump that is longer than the new one\n"; }
  WriteAt(1, 1, "new");
  ScreenDumpFile dump(path.string(), utf8_);
  ASSERT_EQ(dump.Write(screen_), 0);
  EXPECT_EQ(Read(path), "new" + std::string(25, '\n'));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory_)) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(ScreenDumpTest, AMissingDirectoryIsReported) {
  ScreenDumpFile dump((directory_ / "missing" / "screen.txt").string(), utf8_);
  EXPECT_EQ(dump.Write(screen_), ENOENT);
  EXPECT_FALSE(fs::exists(directory_ / "missing"));
}

}  // namespace
}  // namespace morvane::platform
