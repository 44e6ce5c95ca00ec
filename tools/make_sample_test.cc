// Runs the real make_sample and reads what it wrote back as raw bytes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/testing/program_run.h"
#include "platform/testing/temp_dir.h"
#include "testing/hudson_base.h"

namespace {

namespace fs = std::filesystem;
using morvane::platform::testing::TempDir;

// Gives the exit status of make_sample, or -1 when the shell did not exit normally. The status
// tells outcomes apart: 0 for success, 1 for an exception while writing, 2 for arguments it
// refuses. The arguments go to the shell unquoted, so one string can carry several options, but a
// path with a space in it would be split.
int RunMakeSample(const std::string& arguments) {
  const std::string command = std::string(MAKE_SAMPLE_PATH) + " " + arguments + " >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Little-endian: the bytes 18 01 give 280. Each byte goes through unsigned char first, because a
// signed char of 0xC6 would extend its sign over the high bits. The caller must make sure that
// both bytes lie inside the string.
unsigned Word(const std::string& bytes, std::size_t offset) {
  return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1])
                                                         << 8;
}

// The first `count` CR-ended lines of the text.
std::vector<std::string> Lines(const std::string& bytes, std::size_t count) {
  std::vector<std::string> lines;
  std::size_t pos = 190;
  while (lines.size() < count) {
    const std::size_t end = bytes.find('\r', pos);
    // A last piece without a CR is not counted, so the result can hold fewer than `count` lines
    // and callers have to check its size.
    if (end == std::string::npos) break;
    lines.push_back(bytes.substr(pos, end - pos));
    // Only the CR is skipped. In CR LF text the LF stays as the first character of the next line.
    pos = end + 1;
  }
  return lines;
}

// Reads 1.MSG to `expected`.MSG in numeric order, so element i is message i + 1.
std::vector<std::string> BadMessages(const TempDir& dir, std::size_t expected) {
  std::vector<std::string> messages;
  for (std::size_t i = 1; i <= expected; ++i) {
    const std::string name = "c/GECHO/BAD/" + std::to_string(i) + ".MSG";
    EXPECT_TRUE(dir.Exists(name)) << name;
    messages.push_back(dir.Read(name));
  }
  // Together with the name checks above, this count shows that the directory holds nothing besides
  // the numbered messages.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "c/GECHO/BAD"), {}),
            static_cast<long>(expected));
  return messages;
}

// What the scan relies on: a full header, the three lines first, one NUL closing the text.
void ExpectScannable(const std::string& message, const std::string& name) {
  // A failed ASSERT leaves only this helper, not the test that called it, so callers still check
  // the number of lines before they index them.
  ASSERT_GT(message.size(), 190u) << name;
  // The first NUL after the header must be the last byte, which rules out both an unterminated
  // text and a NUL inside it.
  EXPECT_EQ(message.find('\0', 190), message.size() - 1) << name;
  const std::vector<std::string> lines = Lines(message, 3);
  ASSERT_EQ(lines.size(), 3u) << name;
  EXPECT_TRUE(lines[0].starts_with("FROM: ")) << name << ": " << lines[0];
  EXPECT_TRUE(lines[1].starts_with("TYPE: ")) << name << ": " << lines[1];
  EXPECT_TRUE(lines[2].starts_with("AREA:")) << name << ": " << lines[2];
  for (std::size_t nameOffset : {0u, 36u}) {
    EXPECT_NE(message.find('\0', nameOffset), std::string::npos);
    EXPECT_LT(message.find('\0', nameOffset), nameOffset + 36) << name;
  }
  // A date such as "01 Jan 26  12:00:00" has 19 characters, so its NUL falls on the last byte of
  // the 20-byte field.
  EXPECT_EQ(message.substr(144, 20).find('\0'), 19u) << name;
}

TEST(MakeSampleTest, SetupHoldsItsFieldsAtTheirOffsetsAndZeroElsewhere) {
  TempDir dir;
  ASSERT_EQ(RunMakeSample(dir.path().string()), 0);
  const std::string setup = dir.Read("c/GECHO/SETUP.GE");
  // Must stop the test on a wrong size, as the loop at the end indexes `setup` up to this length.
  ASSERT_EQ(setup.size(), 5067u);

  struct Field {
    std::size_t offset;
    std::size_t width;
    std::string value;  // the bytes the field starts with; the rest of it is zero
  };
  // Values with a NUL in them are given with their length, since a plain literal would end at the
  // first NUL. The address is four little-endian words: 02 00, 18 01, 05 00, 00 00 is 2:280/5 with
  // point 0.
  const std::vector<Field> fields = {
      {0, 2, std::string("\x02\x00", 2)},
      {10, 2, "\xC6\xC7"},  // the Hudson boards 198 and 199
      {32, 8, std::string("\x02\x00\x18\x01\x05\x00\x00\x00", 8)},
      {252, 36, "Jan de Vries"},
      {612, 53, "C:\\GECHO\\MSGBASE\\"},
      {665, 53, "C:\\GECHO\\NETMAIL\\"},
      {1007, 65, "C:\\GECHO\\GECHO.LOG"},
      {3863, 53, "C:\\GECHO\\BAD\\"},
  };
  std::string expected(5067, '\0');
  for (const Field& field : fields) {
    // A value may fill its field completely, as the two-byte ones do.
    ASSERT_LT(field.value.size(), field.width + 1);
    expected.replace(field.offset, field.value.size(), field.value);
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // ASSERT ends the test at the first wrong byte; one shifted field would otherwise report a
    // long run of them.
    ASSERT_EQ(setup[i], expected[i]) << "SETUP.GE byte " << i;
  }
}

TEST(MakeSampleTest, SampleSystemHasEveryFileAndDirectoryTheRunReads) {
  TempDir dir;
  ASSERT_EQ(RunMakeSample(dir.path().string()), 0);
  EXPECT_TRUE(fs::is_empty(dir.path() / "c/GECHO/NETMAIL"));
  for (const char* file :
       {"MSGINFO.BBS", "MSGIDX.BBS", "MSGTOIDX.BBS", "MSGHDR.BBS", "MSGTXT.BBS"}) {
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "c/GECHO/MSGBASE" / file)) << file;
  }
  // Compared with an empty list rather than tested for emptiness, so that a failure prints the
  // faults.
  EXPECT_EQ(morvane::fixtures::BaseFaults(dir.path() / "c/GECHO/MSGBASE"),
            std::vector<std::string>{});
  EXPECT_NE(dir.Read("c/GECHO/GECHO.LOG").find("\r\n"), std::string::npos);

  const std::string index = dir.Read("c/GECHO/NODEFILE.GEX");
  const std::string records = dir.Read("c/GECHO/NODEFILE.GE");
  // Without an entry the loop below would check nothing and pass.
  ASSERT_GT(index.size(), 0u);
  ASSERT_EQ(index.size() % 12, 0u);
  for (std::size_t entry = 0; entry < index.size(); entry += 12) {
    // The record offset follows the 8 address bytes as a 32-bit number, put together from its low
    // word at 8 and its high word at 10.
    const std::size_t offset = Word(index, entry + 8) | Word(index, entry + 10) << 16;
    // All 91 bytes the program reads of a record must exist; this also guards the two reads below.
    ASSERT_LE(offset + 91, records.size()) << "index entry " << entry / 12;
    EXPECT_NE(Word(records, offset), 0u);
    EXPECT_NE(records[offset + 53], '\0') << "password of entry " << entry / 12;
  }
}

TEST(MakeSampleTest, SampleBadMessagesCoverTheCasesOfTheScan) {
  TempDir dir;
  ASSERT_EQ(RunMakeSample(dir.path().string()), 0);
  const std::vector<std::string> messages = BadMessages(dir, 36);

  std::set<std::string> types;
  std::set<char> zones;
  std::map<std::string, int> areas;
  int gechoToGEcho = 0;
  bool point = false;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::string& message = messages[i];
    ExpectScannable(message, std::to_string(i + 1) + ".MSG");
    const std::vector<std::string> lines = Lines(message, 3);
    if (lines.size() < 3) continue;
    const std::string from = lines[0].substr(6);
    // One character is enough for the zone because the sample is expected to use only zones 1 to
    // 3.
    zones.insert(from[0]);
    point = point || from.find('.') != std::string::npos;
    // Keeps the first word of the type: in "TYPE: Security violation" the next space is at 14,
    // which leaves the 8 characters "Security". "TYPE: Duplicate" has no further space, and the
    // huge count then takes the rest of the line.
    types.insert(lines[1].substr(6, lines[1].find(' ', 6) - 6));
    ++areas[lines[2].substr(5)];
    // The NUL is part of the comparison, so a longer name that merely starts with GEcho does not
    // count.
    if (message.compare(0, 6, std::string("GEcho\0", 6)) == 0 &&
        message.compare(36, 6, std::string("GEcho\0", 6)) == 0) {
      ++gechoToGEcho;
    }
    // The header's origin is the FROM: node.
    const std::string netNode =
        std::to_string(Word(message, 172)) + "/" + std::to_string(Word(message, 168));
    // The leading colon ties the net to its start: 280/5 is not found in 2:1280/5.
    EXPECT_NE(from.find(":" + netNode), std::string::npos) << from << " vs " << netNode;
  }
  EXPECT_EQ(types, (std::set<std::string>{"Duplicate", "Security", "Unknown"}));
  EXPECT_EQ(zones, (std::set<char>{'1', '2', '3'}));
  EXPECT_TRUE(point);
  EXPECT_EQ(gechoToGEcho, 2);
  int repeated = 0;
  // Adds 1 for each area that occurs in more than one message.
  for (const auto& [area, count] : areas) repeated += count > 1;
  EXPECT_GE(repeated, 5);
}

TEST(MakeSampleTest, CorpusIsFixedBySeedAndStaysWithinItsSizes) {
  TempDir first;
  TempDir again;
  TempDir other;
  ASSERT_EQ(RunMakeSample(first.path().string() + " --corpus 300 --seed 5"), 0);
  ASSERT_EQ(RunMakeSample(again.path().string() + " --corpus 300 --seed 5"), 0);
  ASSERT_EQ(RunMakeSample(other.path().string() + " --corpus 300 --seed 6"), 0);
  EXPECT_EQ(first.Read("c/GECHO/SETUP.GE").size(), 5067u);

  const std::vector<std::string> messages = BadMessages(first, 300);
  EXPECT_EQ(messages, BadMessages(again, 300));
  // Guards against a seed that is read but has no effect.
  EXPECT_NE(messages, BadMessages(other, 300));
  std::set<std::string> types;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::string name = std::to_string(i + 1) + ".MSG";
    ExpectScannable(messages[i], name);
    EXPECT_GE(messages[i].size(), 300u) << name;
    EXPECT_LE(messages[i].size(), 8192u) << name;
    const std::vector<std::string> lines = Lines(messages[i], 2);
    if (lines.size() == 2) types.insert(lines[1]);
  }
  EXPECT_EQ(types.size(), 3u);
}

// The CR LF corpus is the CR one with a LF after every line end of the text, within the same sizes.
TEST(MakeSampleTest, CorpusWithCrLfLineEnds) {
  TempDir cr;
  TempDir crlf;
  ASSERT_EQ(RunMakeSample(cr.path().string() + " --corpus 200 --seed 5"), 0);
  ASSERT_EQ(RunMakeSample(crlf.path().string() + " --corpus 200 --seed 5 --line-end crlf"), 0);
  const std::vector<std::string> plain = BadMessages(cr, 200);
  const std::vector<std::string> messages = BadMessages(crlf, 200);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::string name = std::to_string(i + 1) + ".MSG";
    const std::string& message = messages[i];
    // Equal headers show that the line end option leaves the header fields as the seed chose them.
    EXPECT_EQ(message.substr(0, 190), plain[i].substr(0, 190)) << name;
    EXPECT_EQ(Lines(message, 3).size(), 3u) << name;
    // Lines() cuts at CR alone, so the LF of the first line end leads the second line.
    EXPECT_EQ(Lines(message, 3)[1].substr(0, 6), "\nTYPE:") << name;
    std::size_t ends = 0;
    for (std::size_t at = message.find('\r', 190); at != std::string::npos;
         at = message.find('\r', at + 1)) {
      ++ends;
      // Reading one past a final CR is still defined: a std::string gives NUL there, which fails
      // the comparison.
      EXPECT_EQ(message[at + 1], '\n') << name << " at " << at;
    }
    // More than the three leading lines, so the rest of the text has been checked for its line
    // ends too.
    EXPECT_GT(ends, 3u) << name;
    EXPECT_GE(message.size(), 300u) << name;
    EXPECT_LE(message.size(), 8192u) << name;
  }
}

TEST(MakeSampleTest, RefusesArgumentsItCannotUse) {
  TempDir dir;
  const std::string target = dir.path().string() + "/out";
  for (const std::string& arguments :
       {std::string(), target + " --corpus 0", target + " --corpus 12x", target + " --corpus",
        target + " --seed 3", target + " " + target, target + " --verbose",
        target + " --line-end crlf", target + " --corpus 5 --line-end lf"}) {
    // Status 2 is the usage error; a failure while writing would give 1 and not pass here.
    EXPECT_EQ(RunMakeSample(arguments), 2) << "make_sample " << arguments;
  }
  // Arguments are parsed before anything is written, so a refused call must not even create the
  // directory.
  EXPECT_FALSE(dir.Exists("out"));
}

// The demo's system with every option, twice (the second run finds what the first left):
// nothing goes wrong, so stderr, which cron mails, stays empty.
TEST(MakeSampleTest, EveryOptionOnTheSampleLeavesStderrEmpty) {
  TempDir dir;
  ASSERT_EQ(RunMakeSample(dir.path().string()), 0);
  morvane::driver::testing::Launch launch;
  launch.arguments = {"BIOS",     "DISCONNECT", "DUPLICATE", "NOTIFY",
                      "SECURITY", "UNKNOWN",    "N-SYSOP"};
  // GE names a DOS path, and MORVANE_DRIVE_C maps its drive to the folder make_sample filled.
  launch.environment = {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + (dir / "c"), "LANG=C.UTF-8",
                        "MORVANE_SCREEN_DUMP=" + (dir / "screen.txt")};
  launch.directory = dir.path().string();
  for (const char* round : {"first run", "second run"}) {
    SCOPED_TRACE(round);
    const morvane::driver::testing::Outcome run = morvane::driver::testing::RunProgram(launch);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_NE(run.output.find("Done."), std::string::npos) << run.output;
  }
  // The sample starts with an empty NETMAIL directory, so this file comes from the runs above.
  EXPECT_TRUE(dir.Exists("c/GECHO/NETMAIL/2.msg"));
}

}  // namespace
