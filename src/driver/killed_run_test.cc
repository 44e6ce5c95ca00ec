// The binary killed (SIGKILL) at seeded points of a run that deletes duplicates from the
// BadMessage directory and a Hudson board and notifies their senders: what it leaves is whole,
// and a second run finishes the work.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "driver/testing/program_run_test.h"
#include "support/record_fields.h"
#include "testing/hudson_base.h"

namespace morvane::driver {
namespace {

using testing::CountBefore;
using testing::Launch;
using testing::Outcome;

constexpr int kMessages = 1500;
constexpr int kHudsonMessages = 1500;
constexpr int kRounds = 12;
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
    fields_.firstBoard = 3;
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
      if (n <= kHudsonMessages) {
        hudson_.Add({.board = 3,
                     .text = fixtures::RefusedText(type, sender, "ECHO." + std::to_string(area))});
        hudsonDuplicate_.push_back(type == "Duplicate");
      }
    }
  }
  std::filesystem::path Base() const { return dir_.path() / "c/gecho/msgbase"; }
  // Every message of the base is live or deleted in all its records, but for `cutOffDeletes`
  // that a kill may have cut off between them; a duplicate when deleted, with its header as it
  // was otherwise. The result is the number deleted by their index entries. The counters may
  // lag by the one delete that a kill cut off after its header.
  int CheckHudsonBase(std::size_t cutOffDeletes) const {
    const std::string headers = fixtures::ReadBytes(Base() / "MSGHDR.BBS");
    const std::string index = fixtures::ReadBytes(Base() / "MSGIDX.BBS");
    EXPECT_EQ(headers.size(), hudson_.headers.size());
    int deleted = 0;
    for (std::size_t r = 0; r < headers.size() / 187 && r < hudsonDuplicate_.size(); ++r) {
      if (index.compare(r * 3, 2, "\xFF\xFF") != 0) {
        // Live; or marked deleted in its header alone, by a delete that the kill cut off.
        std::string header = headers.substr(r * 187, 187);
        if (hudsonDuplicate_[r]) header[24] = static_cast<char>(header[24] & ~1);
        EXPECT_EQ(header, hudson_.headers.substr(r * 187, 187)) << "record " << r;
        continue;
      }
      EXPECT_TRUE(hudsonDuplicate_[r]) << "record " << r << " deleted";
      ++deleted;
    }
    const int live = static_cast<int>(hudsonDuplicate_.size()) - deleted;
    const int active = fixtures::InfoActive(fixtures::ReadBytes(Base() / "MSGINFO.BBS"));
    EXPECT_TRUE(active == live || active == live + 1) << active << " active, " << live << " live";
    std::set<std::string> cutOff;  // the records a fault names
    for (const std::string& fault : fixtures::BaseFaults(Base())) {
      if (fault.starts_with("active total") || fault.starts_with("count of board")) continue;
      if (!fault.starts_with("record ")) ADD_FAILURE() << fault;
      cutOff.insert(fault.substr(0, fault.find(':')));
    }
    EXPECT_LE(cutOff.size(), cutOffDeletes) << "records with faults";
    return deleted;
  }
  void RestoreSystem() const {
    std::filesystem::remove_all(dir_ / "c/gecho/bad");
    std::filesystem::remove_all(dir_ / "c/gecho/netmail");
    std::filesystem::remove(dir_ / "work/MORVANE.RPT");
    dir_.Write("c/gecho/netmail/.keep", "");
    std::filesystem::remove_all(Base());
    hudson_.Write(Base());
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
  fixtures::HudsonBase hudson_;
  int duplicates_ = 0;
  std::vector<bool> hudsonDuplicate_;  // per record of the base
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
  const int hudsonDuplicates =
      static_cast<int>(std::count(hudsonDuplicate_.begin(), hudsonDuplicate_.end(), true));
  EXPECT_EQ(CheckHudsonBase(0), hudsonDuplicates);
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
    // A delete cut off between the header and the index entry is finished by the next run,
    // which finds the message by its index entry.
    const int deletedFromBase = CheckHudsonBase(1);
    const Outcome second = testing::RunProgram(RunLaunch());
    ASSERT_EQ(second.exitCode, 0);
    const std::string report = dir_.Read("work/MORVANE.RPT");
    EXPECT_EQ(deletedFirst + deletedFromBase +
                  CountBefore(report, "  Duplicate message have been deleted."),
              duplicates_ + hudsonDuplicates);
    EXPECT_EQ(CheckBadMessages(), duplicates_);
    EXPECT_EQ(CheckHudsonBase(0), hudsonDuplicates);
    EXPECT_GE(CheckNetmails(), CountBefore(report, "  Duplicate Notifications have been written."));
  }
}

}  // namespace
}  // namespace morvane::driver
