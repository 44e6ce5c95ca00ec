// The base shared with other programs, each a real process: a writer appending while a scan
// reads and deletes, and a writer killed in the middle of its saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "msgarea/hudson/testing/hudson_fixture.h"

namespace morvane::msgarea::hudson {
namespace {

using fixtures::HudsonBase;
using testing::HudsonFixture;

class HudsonSharingTest : public HudsonFixture {};

// Forks a writer that saves `count` messages on board 1 (count < 0: until it is killed), the
// text of the k-th naming k, and reports "k number" on `report` after each save that returned 0.
pid_t StartWriter(platform::Dos& dos, int count, bool commit, int report) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  HudsonSettings settings;
  settings.commitAfterSave = commit;
  auto area = std::make_unique<HudsonArea>(dos, settings);
  area->SetLocation("001H:\\HMB\\");
  if (area->OpenArea() != 0) _exit(1);
  area->SetAreaKind(AreaKind::kEchomail);
  for (int k = 1; count < 0 || k <= count; ++k) {
    area->BeginMessage();
    area->SetToName("All");
    area->WriteLine("NUMBER " + std::to_string(k));
    area->WriteText(std::string(static_cast<std::size_t>(k % 700), 'x'));
    if (area->SaveMessage() != 0) _exit(2);
    const std::string line = std::to_string(k) + " " + std::to_string(area->GetNumber()) + "\n";
    if (write(report, line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(3);
  }
  _exit(area->CloseArea() == 0 ? 0 : 4);
}

// What a writer reported: its k for each number the base gave.
std::map<int, int> ReadReports(int fd) {
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  std::map<int, int> saved;
  int k = 0;
  int number = 0;
  for (const char* p = all.c_str(); std::sscanf(p, "%d %d", &k, &number) == 2;) {
    saved[number] = k;
    p = std::strchr(p, '\n');
    if (p == nullptr) break;
    ++p;
  }
  return saved;
}

// The messages of board 1, number → first line of the text.
std::map<int, std::string> ReadBoard(HudsonArea& area) {
  std::map<int, std::string> messages;
  int last = 0;
  for (area.FindFrom(1); area.WasFound(); area.FindNext()) {
    area.ReadHeader();
    EXPECT_GT(area.GetNumber(), last);
    last = area.GetNumber();
    area.LoadText();
    messages[area.GetNumber()] = area.ReadLine(78);
  }
  return messages;
}

TEST_F(HudsonSharingTest, AScanThatDeletesWhileAnotherProgramAppendsSeesWholeMessages) {
  HudsonBase base;
  for (int i = 0; i < 400; ++i) {
    base.Add({.board = 2, .text = "TYPE: Duplicate\rAREA:OLD\r"});
  }
  base.Write(Base());
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t writer = StartWriter(host_, 300, false, pipeFds[1]);
  close(pipeFds[1]);

  // Board 2 is scanned and emptied while the writer fills board 1; board 1 is read meanwhile.
  int deleted = 0;
  int passes = 0;
  do {
    auto area = Open(2);
    for (area->FindFrom(1); area->WasFound(); area->FindNext()) {
      area->ReadHeader();
      area->LoadText();
      EXPECT_EQ(area->ReadLine(78), "TYPE: Duplicate");
      if (area->GetNumber() % 2 == passes % 2) {
        area->DeleteMessage();
        deleted += area->TestDeleted();
      }
    }
    auto reader = Open(1);
    for (const auto& [number, line] : ReadBoard(*reader)) {
      EXPECT_EQ(line.rfind("NUMBER ", 0), 0u) << number;  // never an empty or foreign text
    }
    ++passes;
  } while (waitpid(writer, nullptr, WNOHANG) == 0 || passes < 2);

  int status = 0;
  waitpid(writer, &status, 0);
  const std::map<int, int> saved = ReadReports(pipeFds[0]);
  close(pipeFds[0]);
  EXPECT_EQ(saved.size(), 300u);
  auto area = Open(1);
  const std::map<int, std::string> board1 = ReadBoard(*area);
  ASSERT_EQ(board1.size(), 300u);
  for (const auto& [number, k] : saved) {
    EXPECT_EQ(board1.at(number), "NUMBER " + std::to_string(k));
  }
  EXPECT_EQ(deleted, 400);
  EXPECT_EQ(area->CountMessages(), 300);
  EXPECT_EQ(fixtures::InfoHighest(File("MSGINFO.BBS")), 700);
  EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{});
}

// A writer killed at some moment of its saves: the base still opens, every message whose
// save had returned is there with its text, and the next save leaves the base consistent.
TEST_F(HudsonSharingTest, AWriterKilledInTheMiddleOfItsSavesLeavesABaseThatOpens) {
  std::filesystem::create_directories(Base());
  int round = 0;
  for (const bool commit : {false, true}) {
    for (int i = 0; i < 12; ++i, ++round) {
      int pipeFds[2];
      ASSERT_EQ(pipe(pipeFds), 0);
      const pid_t writer = StartWriter(host_, -1, commit, pipeFds[1]);
      close(pipeFds[1]);
      usleep(static_cast<useconds_t>(20000 + 7919 * round % 40000));
      kill(writer, SIGKILL);
      waitpid(writer, nullptr, 0);
      const std::map<int, int> saved = ReadReports(pipeFds[0]);
      close(pipeFds[0]);

      auto area = Area(1);
      ASSERT_EQ(area->OpenArea(), 0) << "round " << round;
      const std::map<int, std::string> board = ReadBoard(*area);
      for (const auto& [number, k] : saved) {
        ASSERT_TRUE(board.count(number)) << "round " << round << " lost " << number;
        EXPECT_EQ(board.at(number), "NUMBER " + std::to_string(k));
      }
      area->BeginMessage();
      const Status save = area->SaveMessage();
      EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{}) << "round " << round;
      EXPECT_EQ(area->CloseArea(), 0);
      // A fast disk (tmpfs) lets the writers fill the base within the rounds:
      // a full base refuses the save and is still whole; the next round starts
      // on a new one.
      if (save == kBaseFull) {
        std::filesystem::remove_all(Base());
        std::filesystem::create_directories(Base());
        continue;
      }
      ASSERT_EQ(save, 0) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace morvane::msgarea::hudson
