/*
 * Checks the dump by writing cells into a screen in memory, dumping it to a real path and reading
 * the result back. Each test works in a folder of its own, which is also counted for leftover
 * temporary files. The cases cover the text itself, replacing an old file, targets that are not
 * regular files, a missing folder, and ownership when run as root.
 */
#include "platform/screen/screen_dump.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
    // The process id and the test's name keep tests that run at the same time out of each other's
    // folders.
    directory_ =
        fs::temp_directory_path() / ("screen_dump_test." + std::to_string(::getpid()) + "." +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left a folder under the same process id.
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
    // Column and row count from 1, cells from 0: column 3 of row 3 is cell 2 * 80 + 2 = 162.
    std::size_t index = static_cast<std::size_t>((row - 1) * Screen::kColumns + (column - 1));
    // The cast keeps codes above 0x7F, such as 0xFA, from turning negative where char is signed.
    // The colour must leave no trace in the dump.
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
  // Row 1 loses its three trailing blanks, row 2 is empty, and the 21 line ends stand for the
  // empty rows 4 to 24 before the full row 25.
  EXPECT_EQ(Read(path), "Morvane v1.02 · Badmessage path tracker ·\n\n  ╔═╗\n" +
                            std::string(21, '\n') + std::string(80, '-') + "\n");
}

TEST_F(ScreenDumpTest, ReplacesAnOldDumpAndLeavesNoTemporaryFile) {
  const fs::path path = directory_ / "screen.txt";
  { std::ofstream(path) << "an old dump that is longer than the new one\n"; }
  WriteAt(1, 1, "new");
  ScreenDumpFile dump(path.string(), utf8_);
  ASSERT_EQ(dump.Write(screen_), 0);
  // One line end closes the row with "new", the other 24 are the empty rows; nothing of the longer
  // old text remains.
  EXPECT_EQ(Read(path), "new" + std::string(25, '\n'));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory_)) ++files;
  EXPECT_EQ(files, 1);
}

// What is not a regular file is never replaced: a device or FIFO gets the page
// written into it, a symbolic link leads to the file that receives it.
TEST_F(ScreenDumpTest, DevicesFifosAndLinksStayWhatTheyAre) {
  WriteAt(1, 1, "page");
  const std::string page = "page" + std::string(25, '\n');
  const fs::path device = directory_ / "null";
  if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    fs::create_symlink("/dev/null", device);  // no right to make device nodes
  }
  const fs::path fifo = directory_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const fs::path file = directory_ / "file.txt";
  { std::ofstream(file) << "old"; }
  // This target is relative and must be looked up in the link's folder, not the working directory;
  // the next one is absolute and names a file that does not exist yet.
  fs::create_symlink("file.txt", directory_ / "link");
  fs::create_symlink(directory_ / "new.txt", directory_ / "dangling");

  EXPECT_EQ(ScreenDumpFile(device.string(), utf8_).Write(screen_), 0);
  EXPECT_TRUE(fs::is_character_file(device));
  EXPECT_EQ(ScreenDumpFile("/dev/null", utf8_).Write(screen_), 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // Nobody reads the FIFO: no dump, and no waiting for a reader.
  EXPECT_EQ(ScreenDumpFile(fifo.string(), utf8_).Write(screen_), ENXIO);
  // Opening without blocking succeeds although nobody writes yet, and from here on the dump finds
  // a reader.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(ScreenDumpFile(fifo.string(), utf8_).Write(screen_), 0);
  char got[64] = {};
  // The page is 4 + 25 = 29 bytes. They wait in the FIFO after the dump has closed its end because
  // the reader is still open, and the zeros behind them in `got` end the string.
  EXPECT_EQ(read(reader, got, sizeof got), static_cast<ssize_t>(page.size()));
  close(reader);
  EXPECT_EQ(std::string(got), page);
  EXPECT_TRUE(fs::is_fifo(fifo));

  EXPECT_EQ(ScreenDumpFile((directory_ / "link").string(), utf8_).Write(screen_), 0);
  EXPECT_TRUE(fs::is_symlink(directory_ / "link"));
  EXPECT_EQ(Read(file), page);
  EXPECT_EQ(ScreenDumpFile((directory_ / "dangling").string(), utf8_).Write(screen_), 0);
  EXPECT_TRUE(fs::is_symlink(directory_ / "dangling"));
  EXPECT_EQ(Read(directory_ / "new.txt"), page);
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory_)) ++files;
  // null, fifo, file.txt, link, dangling and the new.txt made through the dangling link.
  EXPECT_EQ(files, 6);  // no temporary file left
}

TEST_F(ScreenDumpTest, AMissingDirectoryIsReported) {
  ScreenDumpFile dump((directory_ / "missing" / "screen.txt").string(), utf8_);
  // Creating the temporary file fails, since open makes no folders; the error comes back and
  // nothing is made.
  EXPECT_EQ(dump.Write(screen_), ENOENT);
  EXPECT_FALSE(fs::exists(directory_ / "missing"));
}

// Run as root, the dump belongs to the owner of the folder it is made in, also when it
// replaces a dump that root made before.
TEST_F(ScreenDumpTest, MadeAsRootItBelongsToTheFoldersOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can make files for another user";
  const fs::path folder = directory_ / "node";
  fs::create_directories(folder);
  // Two different ids, so that an owner and group mixed up would show.
  ASSERT_EQ(chown(folder.c_str(), 4321, 4322), 0);
  { std::ofstream(folder / "screen.txt") << "root's old dump\n"; }
  // The dump asks for 0666, and 0666 without the bits of 027 is 0640.
  const mode_t previous = umask(027);
  ScreenDumpFile dump((folder / "screen.txt").string(), utf8_);
  const int written = dump.Write(screen_);
  // The umask belongs to the whole process, so it is put back before an assertion can leave the
  // test.
  umask(previous);
  ASSERT_EQ(written, 0);
  struct stat status {};
  ASSERT_EQ(stat((folder / "screen.txt").c_str(), &status), 0);
  // The rename puts a new file in place of root's, so neither the owner nor the mode of the old
  // one carries over.
  EXPECT_EQ(status.st_uid, 4321u);
  EXPECT_EQ(status.st_gid, 4322u);
  EXPECT_EQ(status.st_mode & 07777, 0640u) << "the umask decides";
}

}  // namespace
}  // namespace morvane::platform
