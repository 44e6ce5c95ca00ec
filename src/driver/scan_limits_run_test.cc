// The real binary's BadMessage scan where the host holds it to little: no
// thread to be had, workers of the kernel's ring that cannot start, few open
// files, little memory. Each run gives what one thread gives, byte for byte,
// or, out of memory, the exit code for it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver/testing/program_run_test.h"

namespace morvane::driver {
namespace {

using testing::Launch;
using testing::Outcome;

// Runs the binary over one fixed set of 600 bad messages, under whatever limits a case gives. Scan
// puts the BadMessage directory back to the same state before each run, then gathers the exit
// code, the report, the names left over and the screen, so that two runs can be compared field by
// field.
class ScanLimitsRunTest : public testing::ProgramRunTest {
 protected:
  struct Result {
    int exitCode;
    std::string report;
    // The names still in the BadMessage directory after the run; a set, since a directory is
    // listed in no fixed order.
    std::set<std::string> left;
    std::string screen;
    bool operator==(const Result&) const = default;
  };
  void SetUp() override {
    ProgramRunTest::SetUp();
    WriteSetup();
    const char* types[] = {"Duplicate", "Security", "Unknown", "Bad"};
    // 9, 4 and 13 share no factor, so 9 * 4 * 13 = 468 messages in a row hold every mix of sender,
    // type and area once, and the rest of the 600 repeat some. Message 1 is from 2:1/1,
    // "Security", area A1; each type gets 150.
    for (int n = 1; n <= 600; ++n) {
      WriteBad(std::to_string(n) + ".MSG", std::string("FROM: 2:") + std::to_string(n % 9) +
                                               "/1\rTYPE: " + types[n % 4] + "\rAREA:A" +
                                               std::to_string(n % 13) + "\r");
    }
    // Open to nobody, who runs where the test runs as root.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
    }
    // The iterator gives what lies below dir_ but not dir_ itself.
    std::filesystem::permissions(dir_.path(), std::filesystem::perms::all);
  }
  Result Scan(Launch launch, const std::vector<std::string>& extraEnvironment = {}) {
    // Replaces any environment in `launch`; its limits and its `unprivileged` stay as the caller
    // set them.
    launch.environment = {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + (dir_ / "c"),
                          "MORVANE_SCREEN_DUMP=" + (dir_ / "screen.txt"), "LANG=C.UTF-8",
                          "ASAN_OPTIONS=detect_leaks=0"};
    for (const std::string& variable : extraEnvironment) launch.environment.push_back(variable);
    // Every run on the same files: those deleted come back.
    const std::filesystem::path bad = dir_ / "c/gecho/bad";
    const std::filesystem::path kept = dir_ / "kept";
    // Only the first call makes this copy, before its run can delete anything; later calls restore
    // from it.
    if (!std::filesystem::exists(kept)) std::filesystem::copy(bad, kept);
    std::filesystem::remove_all(bad);
    std::filesystem::copy(kept, bad);
    // The directory too: deleting a file takes write permission on the directory that holds it.
    std::filesystem::permissions(bad, std::filesystem::perms::all);
    for (const auto& entry : std::filesystem::directory_iterator(bad)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::all);
    }
    // Left in place, these would be read below as the output of a run that wrote none.
    std::filesystem::remove(dir_ / "work/MORVANE.RPT");
    std::filesystem::remove(dir_ / "screen.txt");
    const Outcome run = Run({"DUPLICATE", "SECURITY"}, launch);
    Result result{run.exitCode, {}, {}, {}};
    if (dir_.Exists("work/MORVANE.RPT")) result.report = dir_.Read("work/MORVANE.RPT");
    if (dir_.Exists("screen.txt")) result.screen = dir_.Read("screen.txt");
    for (const auto& entry : std::filesystem::directory_iterator(bad)) {
      result.left.insert(entry.path().filename().string());
    }
    return result;
  }
};

TEST_F(ScanLimitsRunTest, TightHostLimitsGiveWhatOneThreadGives) {
  Launch alone;
  const Result expected = Scan(alone, {"MORVANE_THREADS=1"});
  ASSERT_EQ(expected.exitCode, 0);
  // Two empty reports would compare equal and prove nothing.
  ASSERT_FALSE(expected.report.empty());
  const struct {
    const char* what;
    std::vector<std::pair<int, rlim_t>> limits;
    // Needed with RLIMIT_NPROC, which the kernel does not enforce on root.
    bool unprivileged;
    const char* threads;
    bool mayRunOutOfMemory;
  } cases[] = {
    {"no thread can be started", {{RLIMIT_NPROC, 1}}, true, "MORVANE_THREADS=12", false},
    {"the ring's workers cannot start", {{RLIMIT_NPROC, 3}}, true, "MORVANE_THREADS=12", false},
    {"eight open files", {{RLIMIT_NOFILE, 8}}, false, "MORVANE_THREADS=12", false},
    {"sixty-four threads, twelve open files",
     {{RLIMIT_NOFILE, 12}},
     false,
     "MORVANE_THREADS=64",
     false},
    {"sixty-four threads, forty open files",
     {{RLIMIT_NOFILE, 40}},
     false,
     "MORVANE_THREADS=64",
     false},
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow memory needs far more
    {"little memory", {{RLIMIT_AS, 60'000'000}}, false, "MORVANE_THREADS=12", true},
    {"less memory", {{RLIMIT_AS, 45'000'000}}, false, "MORVANE_THREADS=12", true},
    {"sixty-four threads, little memory",
     {{RLIMIT_AS, 60'000'000}},
     false,
     "MORVANE_THREADS=64",
     true},
    {"sixty-four threads, less memory",
     {{RLIMIT_AS, 45'000'000}},
     false,
     "MORVANE_THREADS=64",
     true},
#endif
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Launch launch;
    launch.limits = c.limits;
    launch.unprivileged = c.unprivileged;
    const Result result = Scan(launch, {c.threads});
    ASSERT_NE(result.exitCode, testing::kCannotLimit) << "the limits could not be set";
    // A run out of memory has no full result to compare; one that ends with any other code must
    // match like the rest.
    if (c.mayRunOutOfMemory && result.exitCode == 203) continue;
    EXPECT_EQ(result.exitCode, expected.exitCode);
    EXPECT_EQ(result.report, expected.report);
    EXPECT_EQ(result.left, expected.left);
    EXPECT_EQ(result.screen, expected.screen);
  }
}

}  // namespace
}  // namespace morvane::driver
