// Bases that break the rules in the ways real ones do: the area reads what it can, never
// past its buffers, and never writes a counter outside 0 to 0xFFFF.
// (Missing files, a 405-byte MSGINFO.BBS, a partial index entry and record counts that
// disagree are in the opening table of hudson_read_test.cc; boards 0 and 255 in
// hudson_delete_test.cc and hudson_write_test.cc.)
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "msgarea/hudson/testing/hudson_fixture.h"

namespace morvane::msgarea::hudson {
namespace {

using fixtures::HudsonBase;
using testing::HudsonFixture;

class HudsonBadInputTest : public HudsonFixture {};

std::string AllText(HudsonArea& area) {
  std::string text;
  area.LoadText();
  for (std::string line = area.ReadLine(255); !area.AtTextEnd(); line = area.ReadLine(255)) {
    text += line + "|";
  }
  return text;
}

TEST_F(HudsonBadInputTest, HeadersThatNameTextsTheBaseDoesNotHold) {
  HudsonBase base;
  std::string long_text;
  for (int i = 0; i < 70; ++i)
    long_text += std::string(254, static_cast<char>('A' + i % 26)) + "\r";
  base.Add({.text = "TYPE: Unknown\rAREA:FIRST\r"});
  base.Add({.text = long_text, .blocks = 70});       // 2: 70 blocks named
  base.Add({.text = "short", .firstBlock = 60000});  // 3: past the end of MSGTXT.BBS
  base.Add({.text = "two blocks", .blocks = 0});     // 4: no blocks
  base.Add({.text = "end", .blocks = 2});            // 5: one block past the end
  base.Write(Base());
  auto area = Open(1);
  std::vector<std::string> texts;
  for (area->FindFrom(1); area->WasFound(); area->FindNext()) {
    area->ReadHeader();
    texts.push_back(AllText(*area));
  }
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], "TYPE: Unknown|AREA:FIRST|");
  std::string first64;
  for (int i = 0; i < 64; ++i) first64 += std::string(254, static_cast<char>('A' + i % 26)) + "|";
  EXPECT_EQ(texts[1], first64);
  EXPECT_EQ(texts[2], "");  // not the text of the message read before
  EXPECT_EQ(texts[3], "");
  EXPECT_EQ(texts[4], "end|");
}

// Counters at their limits, or any others that disagree with the index, are counted again
// from the index under the first lock; a full highest number takes no new message.
TEST_F(HudsonBadInputTest, CountersThatDisagreeWithTheIndexAreCountedAgain) {
  HudsonBase base;
  base.Add({});
  base.Add({});
  base.info.replace(4, 2, "\xFF\xFF");     // active total
  base.info.replace(6, 2, "\x00\x00", 2);  // board 1 count
  base.Write(Base());
  auto area = Open(1);
  area->BeginMessage();
  ASSERT_EQ(area->SaveMessage(), 0);
  EXPECT_EQ(fixtures::InfoActive(File("MSGINFO.BBS")), 3);
  EXPECT_EQ(fixtures::InfoBoard(File("MSGINFO.BBS"), 1), 3);
  area->FindFrom(1);
  area->ReadHeader();
  area->DeleteMessage();
  area->FindNext();
  area->ReadHeader();
  area->DeleteMessage();
  EXPECT_EQ(fixtures::InfoActive(File("MSGINFO.BBS")), 1);
  EXPECT_EQ(fixtures::InfoBoard(File("MSGINFO.BBS"), 1), 1);
  EXPECT_EQ(fixtures::BaseFaults(Base()), std::vector<std::string>{});

  base.info.replace(2, 2, "\xFF\xFF");  // highest number
  std::filesystem::remove_all(Base());
  base.Write(Base());
  auto full = Open(1);
  full->BeginMessage();
  EXPECT_EQ(full->SaveMessage(), kBaseFull);
  EXPECT_EQ(File("MSGIDX.BBS").size(), 6u);
}

TEST_F(HudsonBadInputTest, AnIndexNumber0xFFFFIsADeletedMessage) {
  HudsonBase base;
  base.Add({});
  base.Add({});
  base.Add({});
  base.index.replace(3, 2, "\xFF\xFF");  // the header of message 2 is not marked deleted
  base.Write(Base());
  auto area = Open(1);
  std::vector<int> numbers;
  for (area->FindFrom(1); area->WasFound(); area->FindNext()) {
    area->ReadHeader();
    numbers.push_back(area->GetNumber());
  }
  EXPECT_EQ(numbers, (std::vector<int>{1, 3}));
}

TEST_F(HudsonBadInputTest, LengthBytesAboveTheirFieldReadAsTheField) {
  HudsonBase base;
  base.Add({.to = std::string(35, 'A')});
  base.toIndex[0] = '\xC8';  // 200
  base.headers[42] = '\xC8';
  base.headers[114] = '\xFF';
  base.Write(Base());
  auto area = Open(1);
  area->FindAddressedFirst(std::string(35, 'a'), "");
  ASSERT_TRUE(area->AddressedFound());
  EXPECT_EQ(area->GetToName(), std::string(35, 'A'));
  EXPECT_EQ(area->GetSubject().size(), 72u);
}

TEST_F(HudsonBadInputTest, AShortInfoFileCountsWhatItHolds) {
  HudsonBase base;
  base.Add({});
  base.Write(Base());
  std::filesystem::resize_file(Base() / "MSGINFO.BBS", 405);
  EXPECT_EQ(Area(1)->CountMessages(), 1);
  std::filesystem::resize_file(Base() / "MSGINFO.BBS", 3);
  EXPECT_EQ(Area(1)->CountMessages(), 0);
  std::filesystem::remove(Base() / "MSGINFO.BBS");
  EXPECT_EQ(Area(1)->CountMessages(), 0);
}

// Bases with random bytes changed in every file: whatever they hold, every operation stays
// inside its buffers (the sanitizer build checks) and every scan and text comes to an end.
TEST_F(HudsonBadInputTest, RandomlySpoiledBasesAreReadToTheirEnd) {
  std::mt19937 random(20261224);
  HudsonBase pristine;
  for (int i = 0; i < 40; ++i) {
    pristine.Add({.board = static_cast<std::uint8_t>(i % 4),
                  .to = "Sysop",
                  .text = std::string(static_cast<std::size_t>(i * 97 % 700), 'x') + "\r"});
  }
  for (int round = 0; round < 60; ++round) {
    HudsonBase base = pristine;
    for (std::string* file : {&base.info, &base.index, &base.toIndex, &base.headers, &base.text}) {
      for (int n = 0; n < 30; ++n) {
        (*file)[random() % file->size()] = static_cast<char>(random());
      }
    }
    if (round % 3 == 0) base.text.resize(random() % base.text.size());  // texts cut off
    std::filesystem::remove_all(Base());
    base.Write(Base());
    for (const int board : {0, 1, 3, 255}) {
      auto area = Area(board);
      if (area->OpenArea() != 0) continue;
      int messages = 0;
      for (area->FindFrom(1); area->WasFound() && messages < 100; area->FindNext(), ++messages) {
        area->ReadHeader();
        area->LoadText();
        int lines = 0;
        while (!area->AtTextEnd() && lines < 20000) {
          (void)area->ReadLine(static_cast<std::uint16_t>(1 + random() % 300));
          ++lines;
        }
        ASSERT_LT(lines, 20000) << "round " << round;
        area->SetTextPosition(static_cast<std::int32_t>(random()));
        (void)area->ReadChar();
        if (messages % 3 == 0) area->DeleteMessage();
      }
      ASSERT_LT(messages, 100) << "round " << round;
      for (area->FindFrom(0xFFFF); area->WasFound() && messages < 200; area->FindPrevious()) {
        ++messages;
      }
      for (area->FindAddressedFirst("Sysop", "x"); area->AddressedFound() && messages < 300;
           area->FindAddressedNext()) {
        ++messages;
      }
      BoardHighs highs;
      area->CollectBoardHighs(highs);
      area->BeginMessage();
      area->WriteLine("new");
      (void)area->SaveMessage();
      EXPECT_EQ(area->CloseArea(), 0);
    }
  }
}

}  // namespace
}  // namespace morvane::msgarea::hudson
