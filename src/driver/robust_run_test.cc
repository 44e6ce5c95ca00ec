// The real binary on corrupted GEcho systems, one per seed: every run ends by itself, within
// the launcher's 30-second alarm and by no signal, with an exit code the program names, and changes
// nothing off the drive and the current directory; on the drive it only deletes bad messages (when
// asked), appends to the log, writes the report, netmails and the Hudson base, and leaves SETUP.GE
// and the node files as they were.
//
// MORVANE_ROBUST_SYSTEMS sets how many systems (default 150), MORVANE_ROBUST_FIRST_SEED the
// first seed (default 1): a failure names its seed, and a count of 1 from that seed runs it alone.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/testing/program_run.h"
#include "platform/testing/temp_dir.h"
#include "testing/corrupt_system.h"
#include "testing/hudson_base.h"
#include "testing/write_file.h"

namespace morvane::driver {
namespace {

namespace fs = std::filesystem;
using fixtures::CorruptSystem;
using platform::testing::TempDir;

constexpr int kChunks = 6;  // test cases, so that the systems run in parallel

// 0, the Hudson failure, memory, the setup's codes, and the DOS error numbers of unchecked
// file failures.
const std::set<int> kNamedExitCodes = {0,  2,  3,  4,   5,   6,   8,   15, 17,
                                       18, 31, 33, 100, 101, 203, 250, 255};

std::uint32_t EnvNumber(const char* name, std::uint32_t fallback) {
  const char* text = std::getenv(name);
  return text != nullptr && *text != '\0' ? static_cast<std::uint32_t>(std::stoul(text)) : fallback;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Entry {
  fs::file_type type;
  std::string bytes;  // a file's contents, a link's target
};
using Snapshot = std::map<fs::path, Entry>;

// Everything below `dir` but the folders `skip` (relative to `dir`), links not followed.
Snapshot Take(const fs::path& dir, const std::set<fs::path>& skip = {}) {
  Snapshot snapshot;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path relative = fs::relative(it->path(), dir);
    if (skip.count(relative) != 0) {
      it.disable_recursion_pending();
      continue;
    }
    const fs::file_type type = it->symlink_status().type();
    Entry entry{type, {}};
    if (type == fs::file_type::regular) entry.bytes = ReadFile(it->path());
    if (type == fs::file_type::symlink) entry.bytes = fs::read_symlink(it->path()).string();
    snapshot.emplace(relative, std::move(entry));
  }
  return snapshot;
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return text;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool AsksForDeletes(const std::vector<std::string>& arguments) {
  const std::set<std::string> deleting = {"D", "DUPLICATE", "S", "SECURITY",
                                          "U", "UNKNOWN",   "Z", "N-SYSOP"};
  return std::any_of(arguments.begin(), arguments.end(),
                     [&](const std::string& a) { return deleting.count(Upper(a)) != 0; });
}

testing::Outcome Run(const CorruptSystem& system, const fs::path& driveC, const fs::path& probe) {
  testing::Launch launch;
  launch.arguments = system.arguments;
  launch.environment = {"MORVANE_DRIVE_C=" + driveC.string(),
                        "MORVANE_SCREEN_DUMP=" + (probe / "screen.txt").string(), "LANG=C.UTF-8"};
  if (system.ge) launch.environment.push_back("GE=" + *system.ge);
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) {
      launch.environment.push_back(std::string(name) + "=" + value);
    }
  }
  launch.directory = system.currentDir.string();
  launch.errorsPath = (probe / "errors.txt").string();
  return testing::RunProgram(launch);
}

// A netmail of this run, written whole before it got its name.
bool IsWholeNetmail(const Entry& entry) {
  return entry.type == fs::file_type::regular && entry.bytes.size() > 190 &&
         EndsWith(entry.bytes, "--- Morvane v1.02\r");
}

// What the run did to the drive and the current directory, against the rules of the header.
void CheckDriveChanges(const Snapshot& before, const Snapshot& after, const CorruptSystem& system,
                       const fs::path& root) {
  std::set<fs::path> readOnly;
  for (const fs::path& file : system.readOnly) readOnly.insert(fs::relative(file, root));
  const bool deletes = AsksForDeletes(system.arguments);
  for (const auto& [path, old] : before) {
    const auto now = after.find(path);
    const std::string name = Upper(path.filename().string());
    const bool badMessage =
        deletes && old.type != fs::file_type::directory && EndsWith(name, ".MSG");
    if (now == after.end()) {
      EXPECT_TRUE(badMessage) << path << " was removed";
      continue;
    }
    if (now->second.type == old.type && now->second.bytes == old.bytes) continue;
    EXPECT_EQ(readOnly.count(path), 0u) << path << " is only read, but changed";
    const bool appended = now->second.type == old.type &&
                          now->second.bytes.size() > old.bytes.size() &&
                          now->second.bytes.compare(0, old.bytes.size(), old.bytes) == 0;
    // Where the netmail directory is the BadMessage directory, a deleted message's number
    // goes to the next netmail.
    const bool numberReused = badMessage && IsWholeNetmail(now->second);
    EXPECT_TRUE(appended || numberReused || EndsWith(name, ".BBS") || name == "MORVANE.RPT")
        << path << " changed in place";
  }
  for (const auto& [path, entry] : after) {
    if (before.count(path) != 0 || !EndsWith(Upper(path.filename().string()), ".MSG")) continue;
    EXPECT_TRUE(IsWholeNetmail(entry)) << path << " is no whole netmail";
  }
}

// The paths that were created, removed or changed, one a line.
std::string Differences(const Snapshot& before, const Snapshot& after) {
  std::string lines;
  for (const auto& [path, old] : before) {
    const auto now = after.find(path);
    if (now == after.end()) {
      lines += "removed " + path.string() + "\n";
    } else if (now->second.type != old.type || now->second.bytes != old.bytes) {
      lines += "changed " + path.string() + "\n";
    }
  }
  for (const auto& [path, entry] : after) {
    if (before.count(path) == 0) lines += "created " + path.string() + "\n";
  }
  return lines;
}

// One run of the program on `system` under `root` and every check of the header; the exit
// code (128 and the signal when a signal ended it).
int RunAndCheck(const CorruptSystem& system, const fs::path& root) {
  const std::set<fs::path> drive = {"c", "work", "probe"};
  const std::set<fs::path> offDrive = {"outside", "probe", "GECHO.LOG", "MORVANE.RPT"};
  const Snapshot rootBefore = Take(root, drive);
  const Snapshot driveBefore = Take(root, offDrive);
  if (system.hudsonBase) {
    EXPECT_EQ(fixtures::BaseFaults(*system.hudsonBase), std::vector<std::string>{}) << "before";
  }
  const testing::Outcome run = Run(system, root / "c", root / "probe");
  const int code = run.exitCode;
  // The launcher's alarm ends a run that hangs. A signal shows as 128 and its number, below
  // every code above 128 that the program names (203, 250, 255).
  const bool signalled = code > 128 && code < 128 + 65;
  EXPECT_NE(code, 128 + SIGALRM) << "still running after the launcher's bound";
  EXPECT_FALSE(signalled && code != 128 + SIGALRM) << "signal " << code - 128 << "\n" << run.errors;
  EXPECT_EQ(kNamedExitCodes.count(code), 1u) << "exit code " << code << "\n" << run.errors;
  // The program's own stops show their message on the screen; every other failure names itself.
  if (code != 0 && code != 2 && code != 250 && code != 255 && !signalled) {
    EXPECT_NE(run.errors, "") << "exit code " << code << " and no word why";
  }
  const std::string screen = ReadFile(root / "probe/screen.txt");
  EXPECT_EQ(std::count(screen.begin(), screen.end(), '\n'), 25) << "no screen dump";

  EXPECT_EQ(Differences(rootBefore, Take(root, drive)), "")
      << "off the drive and the current directory";
  CheckDriveChanges(driveBefore, Take(root, offDrive), system, root);
  if (system.hudsonBase) {
    EXPECT_EQ(fixtures::BaseFaults(*system.hudsonBase), std::vector<std::string>{})
        << "the Hudson base was consistent before the run";
  }
  return code;
}

class RobustRunTest : public ::testing::TestWithParam<int> {};

TEST_P(RobustRunTest, CorruptedSystemsEndCleanly) {
  const std::uint32_t total = EnvNumber("MORVANE_ROBUST_SYSTEMS", 150);
  const std::uint32_t first = EnvNumber("MORVANE_ROBUST_FIRST_SEED", 1);
  const auto chunk = static_cast<std::uint32_t>(GetParam());
  std::map<int, int> exitCodes;
  for (std::uint32_t i = total * chunk / kChunks; i < total * (chunk + 1) / kChunks; ++i) {
    const std::uint32_t seed = first + i;
    TempDir dir;
    const fs::path root = dir.path();
    fs::create_directories(root / "probe");
    fixtures::WriteFile(root / "GECHO.LOG", "sentinel");
    fixtures::WriteFile(root / "MORVANE.RPT", "sentinel");
    const CorruptSystem system =
        fixtures::WriteCorruptSystem(seed, {root / "c", root / "work", root / "outside"});
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + system.description);
    const int code = RunAndCheck(system, root);
    ++exitCodes[code];
    if (code == 0) {  // and once more on what that run left
      SCOPED_TRACE("the second run");
      RunAndCheck(system, root);
    }
    if (::testing::Test::HasFailure()) break;  // the seed that failed is named once
  }
  std::string summary = "exit codes:";
  for (const auto& [code, count] : exitCodes) {
    summary += " " + std::to_string(code) + "x" + std::to_string(count);
  }
  RecordProperty("exit_codes", summary);
  std::printf("%s\n", summary.c_str());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RobustRunTest, ::testing::Range(0, kChunks));

}  // namespace
}  // namespace morvane::driver
