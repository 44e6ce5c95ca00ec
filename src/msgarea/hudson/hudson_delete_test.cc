// Deleting messages and writing headers back: only the bytes that say "deleted" change, the
// base stays consistent, and a delete that cannot be completed leaves the base as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "msgarea/hudson/testing/hudson_fixture.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/fault_dos.h"

namespace morvane::msgarea::hudson {
namespace {

using fixtures::HudsonBase;
using fixtures::HudsonMessage;
using platform::testing::FaultDos;
using platform::testing::Operation;
using testing::HudsonFixture;

class HudsonDeleteTest : public HudsonFixture {
 protected:
  void ExpectBase(const HudsonBase& expected, const std::string& context) const {
    EXPECT_EQ(File("MSGINFO.BBS"), expected.info) << context;
    EXPECT_EQ(File("MSGIDX.BBS"), expected.index) << context;
    EXPECT_EQ(File("MSGTOIDX.BBS"), expected.toIndex) << context;
    EXPECT_EQ(File("MSGHDR.BBS"), expected.headers) << context;
    EXPECT_EQ(File("MSGTXT.BBS"), expected.text) << context;
    EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{}) << context;
  }
};

HudsonMessage NumberedMessage(int i) {
  return {.board = static_cast<std::uint8_t>(i % 20 + 1),
          .to = "User " + std::to_string(i % 13),
          .text = "TYPE: Duplicate\rAREA:ECHO" + std::to_string(i) + "\r"};
}

TEST_F(HudsonDeleteTest, DeletingMarksTheRecordsAndCountsDown) {
  HudsonBase base;
  for (int i = 1; i <= 3; ++i) base.Add({.board = 4, .to = "Somebody Else"});
  base.Write(Base());
  auto area = Open(4);
  area->FindFrom(2);
  area->ReadHeader();
  area->DeleteMessage();
  EXPECT_TRUE(area->TestDeleted());
  EXPECT_EQ(area->GetActiveTotal(), 2);
  const std::string header = File("MSGHDR.BBS").substr(187, 187);
  EXPECT_EQ(header[24], '\x01');
  EXPECT_EQ(File("MSGTOIDX.BBS").substr(36, 36),
            std::string("\x0B* Deleted *") + std::string(24, '\0'));
  EXPECT_EQ(File("MSGIDX.BBS").substr(3, 3), "\xFF\xFF\x04");
  EXPECT_EQ(fixtures::InfoActive(File("MSGINFO.BBS")), 2);
  EXPECT_EQ(fixtures::InfoBoard(File("MSGINFO.BBS"), 4), 2);
  EXPECT_EQ(fixtures::InfoHighest(File("MSGINFO.BBS")), 3);

  const std::string before = File("MSGINFO.BBS");
  area->DeleteMessage();  // again: the counters stay
  EXPECT_EQ(File("MSGINFO.BBS"), before);
  std::vector<int> left;
  for (area->FindFrom(1); area->WasFound(); area->FindNext()) {
    area->ReadHeader();
    left.push_back(area->GetNumber());
  }
  EXPECT_EQ(left, (std::vector<int>{1, 3}));
}

// 1200 messages on 20 boards; every message whose number is divisible by 3 or 7 is deleted by
// scans of every board. The base is then byte for byte the one made with those messages
// deleted from the start.
TEST_F(HudsonDeleteTest, ManyDeletesChangeOnlyTheBytesThatSayDeleted) {
  HudsonBase base;
  HudsonBase expected;
  std::set<int> doomed;
  for (int i = 1; i <= 1200; ++i) {
    HudsonMessage message = NumberedMessage(i);
    if (i % 5 == 0) message.deleted = true;  // some were deleted before
    base.Add(message);
    if (i % 3 == 0 || i % 7 == 0) {
      message.deleted = true;
      if (i % 5 != 0) doomed.insert(i);
    }
    expected.Add(message);
  }
  // The to-entry of a deleted message reads "* Deleted *" in both; the fixture's header
  // keeps the addressee, as the delete does.
  base.Write(Base());
  int deletes = 0;
  for (int board = 1; board <= 20; ++board) {
    auto area = Open(board);
    for (area->FindFrom(1); area->WasFound(); area->FindNext()) {
      area->ReadHeader();
      area->LoadText();
      if (doomed.count(area->GetNumber()) != 0) {
        area->DeleteMessage();
        EXPECT_TRUE(area->TestDeleted());
        ++deletes;
      }
    }
    EXPECT_EQ(area->CloseArea(), 0);
  }
  EXPECT_EQ(deletes, static_cast<int>(doomed.size()));
  ExpectBase(expected, "after the deletes");
}

TEST_F(HudsonDeleteTest, ADeleteThatCannotCompleteLeavesTheBaseAsItWas) {
  const struct {
    const char* name;
    Operation op;
    int skip;  // calls of `op` that pass first, counted from DeleteMessage
    platform::DosError error;
    int times;  // calls that fail; after a failed write of the records, one puts them back
  } cases[] = {
      {"lock held all the time", Operation::kLock, 0, platform::dos_error::kLockViolation, 1000},
      {"counters unreadable", Operation::kRead, 0, platform::dos_error::kGeneralFailure, 1000},
      {"header unreadable", Operation::kRead, 1, platform::dos_error::kGeneralFailure, 1000},
      {"header not written", Operation::kWrite, 0, platform::dos_error::kDiskWriteError, 1000},
      {"to-entry not written", Operation::kWrite, 1, platform::dos_error::kDiskWriteError, 1},
      {"index entry not written", Operation::kWrite, 2, platform::dos_error::kDiskWriteError, 1},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(Base());
    HudsonBase base;
    base.Add({});
    base.Add({});
    base.Write(Base());
    platform::testing::FakeHost fake(host_);
    fake.SetSleepReal(false);
    FaultDos dos(fake);
    auto area = Open(dos, 1);
    area->FindFrom(2);
    area->ReadHeader();
    dos.Fail(c.op, c.error, c.times, c.skip);
    area->DeleteMessage();
    dos.Fail(c.op, 0, 0);
    EXPECT_FALSE(area->TestDeleted()) << c.name;
    EXPECT_EQ(area->LastChangeError(), c.error) << c.name;
    EXPECT_EQ(area->GetActiveTotal(), 2) << c.name;
    ExpectBase(base, c.name);
    // The lock is free again: a delete now goes through without waiting.
    const int sleeps = fake.Sleeps();
    area->DeleteMessage();
    EXPECT_EQ(fake.Sleeps(), sleeps) << c.name;
    EXPECT_TRUE(area->TestDeleted()) << c.name;
    EXPECT_EQ(area->LastChangeError(), 0) << c.name;
    EXPECT_EQ(fixtures::InfoActive(File("MSGINFO.BBS")), 1) << c.name;
  }
}

TEST_F(HudsonDeleteTest, TheDeleteWorksOnTheHeaderAsItIsOnDisk) {
  HudsonBase base;
  base.Add({.subject = "old"});
  base.Write(Base());
  auto area = Open(1);
  area->FindFrom(1);
  area->ReadHeader();
  // Another program marks the message received after we read it.
  HudsonBase changed;
  changed.Add({.subject = "new", .msgFlags = 0x10});
  std::ofstream(Base() / "MSGHDR.BBS", std::ios::binary).write(changed.headers.data(), 187);
  area->DeleteMessage();
  EXPECT_EQ(area->GetSubject(), "new");
  EXPECT_EQ(File("MSGHDR.BBS")[24], '\x11');
}

TEST_F(HudsonDeleteTest, BoardsWithoutCountersAreNotChanged) {
  for (const std::uint8_t board : {0, 255}) {
    std::filesystem::remove_all(Base());
    HudsonBase base;
    base.Add({.board = board});
    base.Write(Base());
    auto area = Open(board);
    area->FindFrom(1);
    ASSERT_TRUE(area->WasFound());
    area->ReadHeader();
    area->DeleteMessage();
    EXPECT_FALSE(area->TestDeleted());
    EXPECT_EQ(area->LastChangeError(), kBoardOutOfRange);
    ExpectBase(base, "board " + std::to_string(board));
    EXPECT_TRUE(area->LockArea());  // not left locked
    EXPECT_TRUE(area->UnlockArea());
  }
}

TEST_F(HudsonDeleteTest, UpdateHeaderWritesTheRecordsWithoutTheLock) {
  HudsonBase base;
  base.Add({.to = "Sysop"});
  // A deleted flag set in memory (through a header read from disk) writes the deleted marks.
  base.Add({.to = "Sysop", .msgFlags = 0x01});
  base.Write(Base());
  FaultDos dos(host_);
  auto area = Open(dos, 1);
  area->FindFrom(1);
  area->ReadHeader();
  area->MarkReceived(true);
  area->SetSubject("changed");
  area->UpdateHeader();
  area->FindNext();
  area->ReadHeader();
  area->MarkReceived(true);
  area->UpdateHeader();
  EXPECT_EQ(dos.Calls(Operation::kLock), 0);
  EXPECT_EQ(File("MSGINFO.BBS"), base.info);
  EXPECT_EQ(File("MSGTOIDX.BBS").substr(0, 13), "\x0C* Received *");
  EXPECT_EQ(File("MSGTOIDX.BBS").substr(36, 12), "\x0B* Deleted *");
  EXPECT_EQ(File("MSGIDX.BBS"), std::string("\x01\x00\x01\xFF\xFF\x01", 6));
  EXPECT_EQ(File("MSGHDR.BBS")[24], '\x10');
  EXPECT_EQ(File("MSGHDR.BBS").substr(115, 7), "changed");
}

}  // namespace
}  // namespace morvane::msgarea::hudson
