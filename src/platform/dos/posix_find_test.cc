/*
 * Runs DOS searches through HostDos over a temporary folder mapped as drive T and compares the
 * names and attribute bytes they yield. Found drains a search into one sorted string, since a
 * directory returns its entries in no fixed order, which lets a whole result stand in one table
 * row. The other tests cover an unmapped drive and deletion while a search is under way.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/dos/posix_dos.h"
#include "platform/testing/temp_dir.h"

namespace morvane::platform {
namespace {

using testing::TempDir;

class FindTest : public ::testing::Test {
 protected:
  // "name/attributes" of every entry found, sorted; or the error of FindFirst.
  std::string Found(std::string_view pattern, std::uint8_t attributes) {
    std::unique_ptr<DosFind> find;
    // The search is drained even after an error, so FindFirst has to leave an empty search in
    // `find` then, not null.
    DosError error = dos_.FindFirst(pattern, attributes, find);
    std::vector<std::string> found;
    FoundFile entry;
    while (find->Next(entry)) found.push_back(entry.name + "/" + std::to_string(entry.attributes));
    std::sort(found.begin(), found.end());
    // Names found despite an error would follow the colon and fail the comparison. Each name
    // brings its own leading space, so an empty result is "".
    std::string text = error ? "error " + std::to_string(error) + ":" : "";
    for (const std::string& one : found) text += " " + one;
    return text;
  }

  TempDir folder_;
  HostDos dos_{DriveMap{{'T', folder_.path().string()}}};
};

TEST_F(FindTest, AttributeMasksChooseTheEntries) {
  folder_.Write("Bad/1.MSG", "");
  folder_.Write("Bad/2.msg", "");
  folder_.Write("Bad/3.MSG", "");
  chmod((folder_ / "Bad/3.MSG").c_str(), 0444);  // read-only is found as any file
  folder_.Write("Bad/.x.msg", "");
  std::filesystem::create_directories(folder_ / "Bad/6.MSG");
  std::filesystem::create_directories(folder_ / "Bad/.hid.msg");
  folder_.Write("Bad/LASTREAD", "");
  folder_.Write("Bad/4.MSG.bak", "");
  ASSERT_EQ(mkfifo((folder_ / "Bad/7.MSG").c_str(), 0644), 0);  // never a DOS file
  // A link counts as what it points to: 8.msg is found as a file, while 9.msg, whose target does
  // not exist, appears in no row.
  ASSERT_EQ(symlink("1.MSG", (folder_ / "Bad/8.msg").c_str()), 0);
  ASSERT_EQ(symlink("gone", (folder_ / "Bad/9.msg").c_str()), 0);
  struct Case {
    const char* pattern;
    std::uint8_t attributes;
    const char* found;
  };
  // The numbers are the attribute bytes in decimal: 32 is a file (0x20), 16 a directory (0x10),
  // and hidden adds 2, giving 34 and 18. A pattern that matches nothing succeeds with an empty
  // search, whereas a missing folder, or a file used as one, answers 3.
  const Case cases[] = {
      {"T:\\BAD\\*.MSG", 0, " 1.MSG/32 2.msg/32 3.MSG/32 8.msg/32"},
      {"T:\\bad\\*.msg", attribute::kReadOnly | attribute::kArchive | attribute::kSystem,
       " 1.MSG/32 2.msg/32 3.MSG/32 8.msg/32"},
      {"T:\\BAD\\*.MSG", attribute::kHidden, " .x.msg/34 1.MSG/32 2.msg/32 3.MSG/32 8.msg/32"},
      {"T:\\BAD\\*.MSG", attribute::kDirectory, " 1.MSG/32 2.msg/32 3.MSG/32 6.MSG/16 8.msg/32"},
      {"T:\\BAD\\*.MSG", attribute::kDirectory | attribute::kHidden,
       " .hid.msg/18 .x.msg/34 1.MSG/32 2.msg/32 3.MSG/32 6.MSG/16 8.msg/32"},
      {"T:\\BAD\\*.*", 0, " 1.MSG/32 2.msg/32 3.MSG/32 4.MSG.bak/32 8.msg/32 LASTREAD/32"},
      {"T:\\BAD\\lastread", 0, " LASTREAD/32"},
      {"T:\\BAD\\?.MSG", 0, " 1.MSG/32 2.msg/32 3.MSG/32 8.msg/32"},
      {"T:\\BAD\\*.PKT", 0, ""},
      {"T:\\NONE\\*.MSG", 0, "error 3:"},
      {"T:\\BAD\\1.MSG\\*.*", 0, "error 3:"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Found(c.pattern, c.attributes), c.found) << c.pattern << " " << int{c.attributes};
  }
}

TEST_F(FindTest, UnmappedDriveGivesAnEmptySearch) {
  EXPECT_EQ(Found("V:\\BAD\\*.MSG", 0), "error 15:");
}

TEST_F(FindTest, DeletingWhatWasFoundDoesNotDisturbTheSearch) {
  // More entries than one read of the directory returns.
  constexpr int kFiles = 5000;
  // Odd numbers become .MSG and even ones .PKT, 2500 of each.
  for (int i = 1; i <= kFiles; ++i) {
    folder_.Write("bad/" + std::to_string(i) + (i % 2 ? ".MSG" : ".PKT"), "");
  }
  std::unique_ptr<DosFind> find;
  ASSERT_EQ(dos_.FindFirst("T:\\BAD\\*.MSG", 0, find), 0);
  std::vector<std::string> found;
  FoundFile entry;
  while (find->Next(entry)) {
    // Deletes the entry just yielded while the search still has the directory open.
    ASSERT_EQ(dos_.Delete("T:\\BAD\\" + entry.name), 0) << entry.name;
    found.push_back(entry.name);
  }
  std::sort(found.begin(), found.end());
  // In sorted order a name yielded twice would stand next to itself. Together with the count
  // below, this shows that each .MSG came exactly once.
  EXPECT_EQ(std::adjacent_find(found.begin(), found.end()), found.end());
  EXPECT_EQ(found.size(), static_cast<std::size_t>(kFiles / 2));
  ASSERT_EQ(dos_.FindFirst("T:\\BAD\\*.*", 0, find), 0);
  std::size_t left = 0;
  while (find->Next(entry)) ++left;
  EXPECT_EQ(left, static_cast<std::size_t>(kFiles / 2));  // every .PKT is still there
}

}  // namespace
}  // namespace morvane::platform
