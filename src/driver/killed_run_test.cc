// The binary killed (SIGKILL) at points of a run that deletes duplicates and notifies their
// senders: what it leaves is whole, and a second run finishes the work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/testing/program_run_test.h"
#include "support/record_fields.h"

namespace morvane::driver {
namespace {

using testing::CountBefore;
using testing::Launch;
using testing::Outcome;

constexpr int kMessages = 1500;
constexpr int kRounds = 8;
const std::vector<std::string> kOptions = {"DUPLICATE", "N-SYSOP"};

// What a whole notification holds: its header fields and the text up to the tear line the
// writer ends it with.
std::string NetmailFault(const std::string& bytes) {
  constexpr std::size_t kHeader = 190;
  if (bytes.size() <= kHeader) return "no text";
  const auto field = [&bytes](std::size_t at, std::size_t width) {
    return std::string(record::GetZText(record::BytesOf(std::string_view(bytes)), at, width));
  };
  if (field(36, 36) != "Sysop") return "addressee " + field(36, 36);
  if (field(72, 72) != "Duplicate messages Report") return "subject " + field(72, 72);
  const std::string text = bytes.substr(kHeader);
  for (const char* part : {"\x01PID: Morvane v1.02\r",
                           "\x01MSGID: ", "We received some duplicates from your system"}) {
    if (text.find(part) == std::string::npos) return std::string("no ") + part;
  }
  const std::string tear = "\r\n--- Morvane v1.02\r";
  if (text.size() < tear.size() ||
      text.compare(text.size() - tear.size(), tear.size(), tear) != 0) {
    return "text not ended by the tear line";
  }
  return "";
}

class KilledRunTest : public testing::ProgramRunTest {
 protected:
  void SetUp() override {
    ProgramRunTest::SetUp();
    WriteSetup();
    // 300 areas, each first seen from its own node of zone 2, so that the notifications
    // are many; three in four messages are duplicates.
    for (int n = 1; n <= kMessages; ++n) {
      const int area = n % 300;
      const std::string type = n % 4 == 0 ? "Security violation" : "Duplicate";
      const std::string sender =
          "2:" + std::to_string(280 + area % 7) + "/" + std::to_string(area % 50 + 1);
      const std::string text = "FROM: " + sender + "\rTYPE: " + type + "\rAREA:ECHO." +
                               std::to_string(area) + "\rSome text of message " +
                               std::to_string(n) + ".\r";
      originals_[std::to_string(n) + ".MSG"] = {fixtures::BadMessageBytes(text),
                                                type == "Duplicate"};
      if (type == "Duplicate") ++duplicates_;
    }
  }
  void RestoreSystem() const {
    std::filesystem::remove_all(dir_ / "c/gecho/bad");
    std::filesystem::remove_all(dir_ / "c/gecho/netmail");
    std::filesystem::remove(dir_ / "work/MORVANE.RPT");
    dir_.Write("c/gecho/netmail/.keep", "");
    for (const auto& [name, original] : originals_)
      dir_.Write("c/gecho/bad/" + name, original.bytes);
  }
  Launch RunLaunch() const {
    Launch launch;
    launch.arguments = kOptions;
    launch.directory = dir_ / "work";
    launch.environment = {"GE=C:\\GECHO", "MORVANE_DRIVE_C=" + (dir_ / "c")};
    return launch;
  }
  // Every file left in the BadMessage directory is an original, byte for byte; the result is
  // the number of originals gone, each of them a duplicate.
  int CheckBadMessages() const {
    std::map<std::string, bool> present;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "c/gecho/bad")) {
      const std::string name = entry.path().filename();
      const auto original = originals_.find(name);
      if (original == originals_.end()) {
        ADD_FAILURE() << "new file " << name;
        continue;
      }
      EXPECT_EQ(dir_.Read("c/gecho/bad/" + name), original->second.bytes) << name;
      present[name] = true;
    }
    int gone = 0;
    for (const auto& [name, original] : originals_) {
      if (present.count(name) != 0) continue;
      EXPECT_TRUE(original.duplicate) << name << " deleted";
      ++gone;
    }
    return gone;
  }
  // Every numbered netmail is whole; the result is how many there are.
  int CheckNetmails() const {
    int numbered = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "c/gecho/netmail")) {
      if (entry.path().extension() != ".msg") continue;  // a temporary name: never a message
      ++numbered;
      const std::string name = entry.path().filename();
      EXPECT_EQ(NetmailFault(dir_.Read("c/gecho/netmail/" + name)), "") << name;
    }
    return numbered;
  }

  struct Original {
    std::string bytes;
    bool duplicate = false;
  };
  std::map<std::string, Original> originals_;
  int duplicates_ = 0;
};

TEST_F(KilledRunTest, AKilledRunDamagesNothingAndASecondRunFinishesTheWork) {
  // How long a whole run takes here, to spread the kills over it.
  RestoreSystem();
  const auto start = std::chrono::steady_clock::now();
  const Outcome whole = testing::RunProgram(RunLaunch());
  const auto length = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_EQ(whole.exitCode, 0);
  EXPECT_EQ(CheckBadMessages(), duplicates_);
  const int notifications = CheckNetmails();
  EXPECT_GT(notifications, 50);

  std::mt19937 random(20261224);
  std::uniform_int_distribution<std::int64_t> delay(0, length.count() * 11 / 10);
  for (int round = 0; round < kRounds; ++round) {
    RestoreSystem();
    const std::chrono::microseconds wait(delay(random));
    SCOPED_TRACE("killed after " + std::to_string(wait.count()) + " us of " +
                 std::to_string(length.count()));
    int fd = -1;
    const Launch launch = RunLaunch();
    const pid_t pid = testing::StartProgram(launch, fd);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(wait);
    kill(pid, SIGKILL);
    testing::FinishProgram(launch, pid, fd);

    const int deletedFirst = CheckBadMessages();
    CheckNetmails();
    const Outcome second = testing::RunProgram(RunLaunch());
    ASSERT_EQ(second.exitCode, 0);
    const std::string report = dir_.Read("work/MORVANE.RPT");
    EXPECT_EQ(deletedFirst + CountBefore(report, "  Duplicate message have been deleted."),
              duplicates_);
    EXPECT_EQ(CheckBadMessages(), duplicates_);
    EXPECT_GE(CheckNetmails(), CountBefore(report, "  Duplicate Notifications have been written."));
  }
}

}  // namespace
}  // namespace morvane::driver
