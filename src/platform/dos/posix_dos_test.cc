/*
 * Runs HostDos against a real temporary folder that the fixture maps to drive T. Tests lay out
 * files with host calls, act through DOS paths or a DosDirectory handle, then compare the DOS
 * error codes and what is left on the host. Paths given to HostDos match names without regard to
 * letter case, while names given to a directory handle must be exact. The bare numbers are DOS
 * errors: 2 file not found, 3 path not found, 5 access denied, 12 invalid access, 15 invalid
 * drive. Several layouts hold names that differ only in case, so the temporary folder must lie on
 * a case-sensitive file system.
 */
#include "platform/dos/posix_dos.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

#include "platform/testing/folder_reads.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/unix_socket.h"

namespace morvane::platform {
namespace {

using testing::TempDir;

// The names in `folder`, sorted and separated by blanks.
std::string Listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // The iterator promises no order. Sorting by byte value puts digits before capitals and capitals
  // before small letters, which the expected listings rely on, as in "A.MSG C.MSG b.msg".
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) listing += (listing.empty() ? "" : " ") + name;
  return listing;
}

// GoogleTest builds a new fixture for every test, so names remembered and folder reads counted by
// one test's HostDos do not reach the next.
class HostDosTest : public ::testing::Test {
 protected:
  // The bytes of the DOS file `path`, or the error that stopped reading it.
  std::string ReadAll(std::string_view path) {
    std::unique_ptr<DosFile> file;
    if (DosError error = dos_.Open(path, open_mode::kReadDenyNone, file)) {
      // An error becomes text, so a table can hold the expected contents and the expected error in
      // one column, as "error 2". Test files must therefore not contain such text themselves.
      return "error " + std::to_string(error);
    }
    // There is one read and no loop, so a file of more than 256 bytes would come back cut short.
    // Test files read this way have to stay below that.
    char bytes[256];
    std::size_t got = 0;
    if (DosError error = file->Read(bytes, sizeof bytes, got))
      return "error " + std::to_string(error);
    return std::string(bytes, got);
  }

  // Must stay declared before dos_, whose initializer asks it for the path. Members are destroyed
  // in reverse order, so the folder also outlives the HostDos that uses it.
  TempDir folder_;
  HostDos dos_{DriveMap{{'T', folder_.path().string()}}};
};

TEST_F(HostDosTest, OpensWithoutRegardToLetterCase) {
  folder_.Write("c/gecho/bad/abc.MSG", "bad message");
  folder_.Write("c/gecho/SETUP.GE", "setup");
  folder_.Write("x/1.msg", "x lower");
  folder_.Write("X/1.msg", "x upper");
  folder_.Write("Y/a.msg", "y folder");
  folder_.Write("y", "a file named like the folder");
  struct Case {
    const char* path;
    const char* read;
  };
  // A missing last name answers 2, but a missing folder on the way, or a file standing where a
  // folder is needed, answers 3. The third row climbs four levels from a folder three deep: the
  // extra ".." stays at the root, and the path goes down again to SETUP.GE.
  const Case cases[] = {
      {"T:\\C\\GeCho\\BAD\\ABC.msg", "bad message"},
      {"t:/c/gecho/bad/abc.MSG", "bad message"},
      {"T:\\C\\GECHO\\BAD\\..\\..\\..\\..\\C\\GECHO\\setup.ge", "setup"},
      {"T:\\x\\1.MSG", "x lower"},  // the exact spelling wins
      {"T:\\X\\1.MSG", "x upper"},
      {"T:\\y\\A.MSG", "y folder"},  // a file of that name is no folder
      {"T:\\C\\GECHO\\BAD\\NONE.MSG", "error 2"},
      {"T:\\C\\GECHO\\NONE\\ABC.MSG", "error 3"},
      {"T:\\C\\GECHO\\SETUP.GE\\ABC.MSG", "error 3"},
      {"T:\\C\\GECHO\\BAD", "error 5"},  // a directory read as a file
      {"T:\\C\\GECHO\\BAD\\", "error 5"},
      {"U:\\SETUP.GE", "error 15"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadAll(c.path), c.read) << c.path;
}

TEST_F(HostDosTest, RemembersFoldersAndTheirNames) {
  folder_.Write("gecho/bad/1.msg", "one");
  folder_.Write("gecho/bad/2.msg", "two");
  EXPECT_EQ(ReadAll("T:\\GECHO\\BAD\\1.msg"), "one");
  // What the first walk costs is left open; later checks compare against this count, so they state
  // only how many further listings a step may cause.
  const std::uint64_t afterFirst = testing::FolderReads(dos_);
  EXPECT_GT(afterFirst, 0u);
  EXPECT_EQ(ReadAll("T:\\GECHO\\BAD\\2.msg"), "two");
  EXPECT_EQ(ReadAll("T:\\GECHO\\BAD\\1.msg"), "one");
  EXPECT_EQ(testing::FolderReads(dos_), afterFirst);
  // Only a name spelled unlike the file costs a listing, of its own folder, and
  // only once: the folder's names are kept.
  EXPECT_EQ(ReadAll("T:\\GECHO\\BAD\\2.MSG"), "two");
  // Asking for 2.MSG where the host has 2.msg costs the one listing of bad. The next open, 1.MSG,
  // is also spelled unlike its file but is answered from that same listing, so the count stays at
  // one more than before.
  EXPECT_EQ(testing::FolderReads(dos_), afterFirst + 1);
  EXPECT_EQ(ReadAll("T:\\GECHO\\BAD\\1.MSG"), "one");
  EXPECT_EQ(testing::FolderReads(dos_), afterFirst + 1);

  // Names kept are checked: one gone since is missing, one new since is found.
  std::filesystem::remove(folder_ / "gecho/bad/1.msg");
  // Both changes go past HostDos, straight to the host, so nothing tells it that the names it
  // keeps are out of date. Asking in capitals makes the exact spelling miss, so the kept names
  // come into play.
  folder_.Write("gecho/bad/3.msg", "three");
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
  EXPECT_EQ(dos_.Stat("T:\\GECHO\\BAD\\1.MSG", attributes, size), dos_error::kFileNotFound);
  EXPECT_EQ(ReadAll("T:\\GECHO\\BAD\\3.MSG"), "three");
}

TEST_F(HostDosTest, RemembersFoldersFoundBySearches) {
  folder_.Write("gecho/bad/1.msg", "one");
  std::unique_ptr<DosFind> find;
  ASSERT_EQ(dos_.FindFirst("T:\\GECHO\\BAD\\*.MSG", 0, find), 0);
  // Taken after FindFirst and before the first Next, so neither stepping through the search nor
  // opening what it found may add a folder read. The open still spells the folders in capitals,
  // and must use what the search learned about them.
  const std::uint64_t listings = testing::FolderReads(dos_);
  FoundFile entry;
  ASSERT_TRUE(find->Next(entry));
  EXPECT_EQ(ReadAll("T:\\GECHO\\BAD\\" + entry.name), "one");
  EXPECT_EQ(testing::FolderReads(dos_), listings);
}

TEST_F(HostDosTest, FindsAFolderAgainAfterItMoved) {
  folder_.Write("gecho/bad/1.msg", "one");
  EXPECT_EQ(ReadAll("T:\\GECHO\\BAD\\1.msg"), "one");
  // Both spellings match BAD, but the host path remembered from the first read is gone. The second
  // read has to notice that and look for the folder again instead of answering 3.
  std::filesystem::rename(folder_ / "gecho/bad", folder_ / "gecho/Bad");
  EXPECT_EQ(ReadAll("T:\\GECHO\\BAD\\1.msg"), "one");
}

TEST_F(HostDosTest, CreateKeepsTheSpellingOfAnExistingFile) {
  folder_.Write("net/OLD.MSG", "old bytes");
  std::unique_ptr<DosFile> file;
  // The name matches OLD.MSG apart from case, so that file is emptied and keeps its spelling; no
  // second file old.msg may appear beside it. Names without a match, such as 123.msg, are created
  // as spelled.
  ASSERT_EQ(dos_.Create("T:\\NET\\old.msg", file), 0);
  ASSERT_EQ(file->Write("new", 3), 0);
  ASSERT_EQ(dos_.Create("T:\\NET\\123.msg", file), 0);
  ASSERT_EQ(dos_.Create("T:\\NET\\MORVANE.RPT", file), 0);
  file.reset();
  EXPECT_EQ(Listing(folder_ / "net"), "123.msg MORVANE.RPT OLD.MSG");
  EXPECT_EQ(folder_.Read("net/OLD.MSG"), "new");
  EXPECT_EQ(dos_.Create("T:\\NOPE\\1.MSG", file), 3);
  EXPECT_EQ(dos_.Create("T:\\NET\\", file), 5);
  // The folder 6.MSG matches 6.msg apart from case, so creating the file answers 5 instead of
  // putting a file next to the folder.
  std::filesystem::create_directories(folder_ / "net/6.MSG");
  EXPECT_EQ(dos_.Create("T:\\NET\\6.msg", file), 5);
}

TEST_F(HostDosTest, UniqueNamesNeverCollide) {
  std::filesystem::create_directories(folder_ / "Temp");
  std::set<std::string> paths;
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    std::string path;
    std::unique_ptr<DosFile> file;
    // The directory is given by turns with and without its closing backslash; the path returned
    // must have exactly one separator either way. It also keeps the caller's spelling TEMP,
    // although the host folder is Temp.
    ASSERT_EQ(dos_.CreateUnique(i % 2 ? "T:\\TEMP" : "T:\\TEMP\\", path, file), 0);
    ASSERT_EQ(path.rfind("T:\\TEMP\\", 0), 0u) << path;
    // "T:\TEMP\" is 8 characters long, so the rest is the bare file name.
    std::string name = path.substr(8);
    EXPECT_EQ(name.size(), 8u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    // Each file receives its own name as contents. Had two creations shared one file, the
    // comparison further down would find a name and contents that differ.
    ASSERT_EQ(file->Write(name.data(), name.size()), 0);
    paths.insert(path);
  }
  // The set drops duplicates, so a repeated path would leave fewer than 300.
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(kFiles));
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder_ / "Temp")) {
    ++files;
    std::string name = entry.path().filename().string();
    EXPECT_EQ(folder_.Read("Temp/" + name), name);  // each file holds what its creator wrote
  }
  EXPECT_EQ(files, static_cast<std::size_t>(kFiles));

  // A failed call must leave the caller's path as it was and hand out no file.
  std::string path = "unchanged";
  std::unique_ptr<DosFile> file;
  EXPECT_EQ(dos_.CreateUnique("T:\\NONE", path, file), 3);
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(file, nullptr);
}

TEST_F(HostDosTest, RenameNeverReplaces) {
  folder_.Write("bad/A.MSG", "aaa");
  folder_.Write("bad/b.msg", "bbb");
  folder_.Write("bad/C.MSG", "ccc");
  struct Case {
    const char* from;
    const char* to;
    DosError error;
    const char* listing;
  };
  // The rows run in order on one folder, each starting from the listing the row before left. B.MSG
  // counts as taken because b.msg matches it, so the first two rows answer 5. Changing C.MSG to
  // c.msg, or c.msg to itself, meets no other file and succeeds.
  const Case cases[] = {
      {"T:\\BAD\\a.msg", "T:\\BAD\\B.MSG", 5, "A.MSG C.MSG b.msg"},
      {"T:\\BAD\\a.msg", "T:\\BAD\\b.msg", 5, "A.MSG C.MSG b.msg"},
      {"T:\\BAD\\a.msg", "T:\\bad\\new.MSG", 0, "C.MSG b.msg new.MSG"},
      {"T:\\BAD\\C.MSG", "T:\\BAD\\c.msg", 0, "b.msg c.msg new.MSG"},  // only the case changes
      {"T:\\BAD\\c.msg", "T:\\BAD\\c.msg", 0, "b.msg c.msg new.MSG"},
      {"T:\\BAD\\none", "T:\\BAD\\x", 2, "b.msg c.msg new.MSG"},
      {"T:\\BAD\\c.msg", "T:\\NONE\\x", 3, "b.msg c.msg new.MSG"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dos_.Rename(c.from, c.to), c.error) << c.from << " -> " << c.to;
    EXPECT_EQ(Listing(folder_ / "bad"), c.listing) << c.from << " -> " << c.to;
  }
  // The listing shows names alone; the contents prove that each file kept its own bytes through
  // the renames.
  EXPECT_EQ(folder_.Read("bad/b.msg"), "bbb");
  EXPECT_EQ(folder_.Read("bad/new.MSG"), "aaa");
  EXPECT_EQ(folder_.Read("bad/c.msg"), "ccc");
}

TEST_F(HostDosTest, DeleteAndStat) {
  folder_.Write("bad/A.MSG", "aaa");
  folder_.Write("bad/.hidden", "h");
  std::filesystem::create_directories(folder_ / "bad/Sub");
  // Without the owner's write bit the file must report the read-only attribute, next to hidden for
  // its leading dot.
  chmod((folder_ / "bad/.hidden").c_str(), 0444);
  struct Case {
    const char* path;
    DosError error;
    std::uint8_t attributes;
    std::int64_t size;
  };
  // Folders report size 0, whatever size the host gives them. A missing last name answers 2, but
  // with a closing backslash the missing name is itself a folder on the way, so "T:\NONE\" answers
  // 3.
  const Case cases[] = {
      {"T:\\BAD\\a.msg", 0, attribute::kArchive, 3},
      {"T:\\BAD\\.HIDDEN", 0, attribute::kArchive | attribute::kHidden | attribute::kReadOnly, 1},
      {"T:\\BAD\\SUB", 0, attribute::kDirectory, 0},
      {"T:\\BAD\\", 0, attribute::kDirectory, 0},
      {"T:\\BAD\\NONE", 2, 0, 0},
      {"T:\\NONE\\", 3, 0, 0},
  };
  for (const Case& c : cases) {
    std::uint8_t attributes = 0;
    std::int64_t size = 0;
    EXPECT_EQ(dos_.Stat(c.path, attributes, size), c.error) << c.path;
    EXPECT_EQ(attributes, c.attributes) << c.path;
    EXPECT_EQ(size, c.size) << c.path;
  }
  EXPECT_EQ(dos_.Delete("T:\\BAD\\A.msg"), 0);
  EXPECT_EQ(dos_.Delete("T:\\BAD\\A.msg"), 2);
  // The folder is found despite its case, but Delete removes files, so a folder answers 5 and
  // stays.
  EXPECT_EQ(dos_.Delete("T:\\BAD\\sub"), 5);
  EXPECT_EQ(dos_.Delete("T:\\NONE\\A.msg"), 3);
  EXPECT_EQ(Listing(folder_ / "bad"), ".hidden Sub");
}

TEST_F(HostDosTest, OpenModes) {
  folder_.Write("f", "0123");
  std::unique_ptr<DosFile> file;
  // The access bits of 0x07 are none of 0, 1 and 2, so the mode is refused although the file
  // exists.
  EXPECT_EQ(dos_.Open("T:\\F", 0x07, file), 12);
  ASSERT_EQ(dos_.Open("T:\\F", open_mode::kReadCompat, file), 0);
  // The host reports EBADF for a write on a descriptor opened for reading; PosixFile turns that
  // into access denied, as it does for the read of the write-only handle below.
  EXPECT_EQ(file->Write("x", 1), 5);
  ASSERT_EQ(dos_.Open("T:\\F", 0x41, file), 0);  // write only
  char byte;
  std::size_t got;
  EXPECT_EQ(file->Read(&byte, 1, got), 5);
  EXPECT_EQ(file->Write("ab", 2), 0);
  ASSERT_EQ(dos_.Open("T:\\F", open_mode::kReadWriteCompat, file), 0);
  ASSERT_EQ(file->Seek(3), 0);
  EXPECT_EQ(file->Write("c", 1), 0);
  file.reset();
  // Opening for writing does not empty the file: "ab" over "0123" gives "ab23", and "c" at offset
  // 3 gives "ab2c".
  EXPECT_EQ(folder_.Read("f"), "ab2c");
}

// Whatever a name is on the host, only a regular file opens as a file; the rest
// answers access denied at once, a FIFO without a writer and a socket included.
TEST_F(HostDosTest, OnlyRegularFilesOpen) {
  std::filesystem::create_directories(folder_ / "dir");
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0644), 0);
  // Links are followed, so the type of the target decides: this one is refused as a device, while
  // the link to a regular file opens.
  std::filesystem::create_symlink("/dev/null", folder_ / "device");
  ASSERT_TRUE(testing::LeaveSocket(folder_ / "socket"));
  folder_.Write("file", "x");
  std::filesystem::create_symlink(folder_ / "file", folder_ / "link");
  std::unique_ptr<DosDirectory> directory;
  ASSERT_EQ(dos_.OpenDirectory("T:\\", directory), 0);
  for (const char* name : {"dir", "fifo", "device", "socket"}) {
    SCOPED_TRACE(name);
    // On Linux, opening a FIFO just for reading can wait for a writer while opening it for both
    // does not, so both modes are tried. A wait would show as a test that hangs.
    for (const std::uint8_t mode : {open_mode::kReadDenyNone, open_mode::kReadWriteDenyNone}) {
      std::unique_ptr<DosFile> file;
      EXPECT_EQ(dos_.Open(std::string("T:\\") + name, mode, file), 5);
      EXPECT_EQ(file, nullptr);
      EXPECT_EQ(directory->Open(name, mode, file), 5);
    }
    std::unique_ptr<DosFile> file;
    EXPECT_EQ(dos_.Create(std::string("T:\\") + name, file), 5);
    std::uint8_t attributes = 0;
    std::int64_t size = 0;
    ASSERT_EQ(dos_.Stat(std::string("T:\\") + name, attributes, size), 0);
    // The mask leaves other bits, such as read-only, unchecked. The folder must show the directory
    // bit without the system bit, and the FIFO, device and socket the reverse.
    EXPECT_EQ(attributes & (attribute::kDirectory | attribute::kSystem),
              std::string_view(name) == "dir" ? attribute::kDirectory : attribute::kSystem);
  }
  std::unique_ptr<DosFile> file;
  EXPECT_EQ(dos_.Open("T:\\LINK", open_mode::kReadDenyNone, file), 0);
  EXPECT_EQ(ReadAll("T:\\LINK"), "x");
  // The refused opens and creates must not have replaced the FIFO or the device with a regular
  // file.
  EXPECT_TRUE(std::filesystem::is_fifo(folder_ / "fifo"));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
}

// The scan's open and first read in one: the type is told by the read, and
// what is no regular file still answers 5 as the open, without waiting. The
// batch form, the opens first and then the reads together through the ring,
// answers each entry as the single form does, over more than one submission.
TEST_F(HostDosTest, OpenReadTellsWhatIsNoFileByItsRead) {
  folder_.Write("file", "0123456789");
  folder_.Write("empty", "");
  std::filesystem::create_directories(folder_ / "dir");
  ASSERT_EQ(mkfifo((folder_ / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo((folder_ / "held").c_str(), 0644), 0);
  std::filesystem::create_symlink(folder_ / "file", folder_ / "link");
  std::filesystem::create_symlink("/dev/null", folder_ / "device");
  ASSERT_TRUE(testing::LeaveSocket(folder_ / "socket"));
  std::filesystem::create_symlink(folder_ / "socket", folder_ / "to-socket");
  // A writer that holds the FIFO open, sending nothing.
  const int writer = open((folder_ / "held").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  std::unique_ptr<DosDirectory> directory;
  ASSERT_EQ(dos_.OpenDirectory("T:\\", directory), 0);
  struct Case {
    const char* name;
    DosError error;
    std::string first;  // the bytes of the first read
    bool open;          // the file is handed out
  };
  // Reads ask for 4 bytes, so "0123456789" yields "0123". The name "a/b" holds a separator and
  // cannot be an entry of the directory, so it answers 2, not 3.
  const Case cases[] = {
      {"file", 0, "0123", true}, {"empty", 0, "", true},      {"link", 0, "0123", true},
      {"dir", 5, "", false},     {"fifo", 5, "", false},      {"held", 5, "", false},
      {"device", 5, "", false},  {"missing", 2, "", false},   {"a/b", 2, "", false},
      {"socket", 5, "", false},  {"to-socket", 5, "", false},
  };
  constexpr std::size_t kCount = 4;
  // A failed ASSERT leaves just this lambda, so the remaining cases are still checked. The count
  // is passed by value and then reused for the second read.
  auto check = [](const Case& c, DosError error, const char* bytes, std::size_t got,
                  const std::unique_ptr<DosFile>& file) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(std::string(bytes, got), c.first);
    ASSERT_EQ(file != nullptr, c.open);
    if (!c.open) return;
    // Reading on continues after the bytes read.
    char rest[16];
    ASSERT_EQ(file->Read(rest, sizeof rest, got), 0);
    EXPECT_EQ(std::string(rest, got), std::string(c.first.empty() ? "" : "456789"));
  };
  for (const Case& c : cases) {
    char bytes[kCount];
    // Starts out wrong on purpose: a call that fails, or reads nothing, has to set it to 0 itself.
    std::size_t got = 99;
    std::unique_ptr<DosFile> file;
    const DosError error = directory->OpenRead(c.name, bytes, sizeof bytes, got, file);
    check(c, error, bytes, got, file);
  }

  constexpr std::size_t kRounds = 5;  // 55 entries: two submissions of the ring
  std::vector<FirstRead> reads(kRounds * std::size(cases));
  // One block holds 4 bytes for each of the 55 reads, entry i at i * 4. It gets its full size
  // before pointers into it are taken; growing it later would leave them dangling.
  std::vector<char> blocks(reads.size() * kCount);
  for (std::size_t i = 0; i < reads.size(); ++i) {
    reads[i].name = cases[i % std::size(cases)].name;
    reads[i].destination = &blocks[i * kCount];
    reads[i].count = kCount;
    reads[i].got = 99;
  }
  directory->OpenReadEach(reads);
  // Results are stored in the entries themselves, so the order is that of the names: entry 11 is
  // the first case again, with its bytes at offset 44.
  for (std::size_t i = 0; i < reads.size(); ++i) {
    check(cases[i % std::size(cases)], reads[i].error, &blocks[i * kCount], reads[i].got,
          reads[i].file);
  }
  close(writer);
}

// The owner's write bit is the DOS read-only attribute, for root as for anyone.
TEST_F(HostDosTest, ReadOnlyFilesAreNeitherWrittenNorDeleted) {
  folder_.Write("RO.MSG", "kept");
  folder_.Write("OTHER", "o");
  ASSERT_EQ(chmod((folder_ / "RO.MSG").c_str(), 0444), 0);
  std::unique_ptr<DosDirectory> directory;
  ASSERT_EQ(dos_.OpenDirectory("T:", directory), 0);
  std::unique_ptr<DosFile> file;
  // The host would let root write despite the mode, so the refusal has to come from HostDos and
  // the directory handle checking the bit themselves.
  EXPECT_EQ(dos_.Open("T:\\RO.MSG", open_mode::kReadWriteDenyNone, file), 5);
  EXPECT_EQ(dos_.Open("T:\\RO.MSG", 0x41, file), 5);
  EXPECT_EQ(directory->Open("RO.MSG", open_mode::kReadWriteDenyNone, file), 5);
  // Matches RO.MSG apart from case, so it must be refused rather than create a second file.
  EXPECT_EQ(dos_.Create("T:\\ro.msg", file), 5);
  EXPECT_EQ(dos_.Delete("T:\\RO.MSG"), 5);
  EXPECT_EQ(directory->Delete("RO.MSG"), 5);
  EXPECT_EQ(dos_.Rename("T:\\OTHER", "T:\\RO.MSG"), 5);
  // Shows that none of the refused calls emptied or replaced the file before answering.
  EXPECT_EQ(folder_.Read("RO.MSG"), "kept");
  EXPECT_EQ(ReadAll("T:\\RO.MSG"), "kept");
  EXPECT_EQ(directory->Open("RO.MSG", open_mode::kReadDenyNone, file), 0);
  // Renaming the file itself is allowed, as in DOS.
  EXPECT_EQ(dos_.Rename("T:\\RO.MSG", "T:\\RO.OLD"), 0);
  EXPECT_EQ(folder_.Read("RO.OLD"), "kept");
}

// Entries of a directory handle are reached by their exact host names.
TEST_F(HostDosTest, DirectoryEntriesByTheirExactNames) {
  // A backslash is an ordinary character in a host name, so this is one file inside bad. Read as a
  // DOS path below T:\BAD, the same text would lead to T:\5.MSG, the file that must stay
  // untouched.
  folder_.Write("bad/x\\..\\..\\5.MSG", "planted");
  folder_.Write("5.MSG", "outside");
  folder_.Write("bad/Lower.msg", "l");
  std::unique_ptr<DosDirectory> directory;
  ASSERT_EQ(dos_.OpenDirectory("t:\\BAD", directory), 0);
  std::unique_ptr<DosFind> find;
  ASSERT_EQ(directory->Find("*.MSG", 0, find), 0);
  std::set<std::string> names;
  for (FoundFile entry; find->Next(entry);) names.insert(entry.name);
  // The search ignores letter case, so *.MSG finds Lower.msg, and it returns host names unchanged,
  // ready to be passed back to the handle.
  EXPECT_EQ(names, (std::set<std::string>{"x\\..\\..\\5.MSG", "Lower.msg"}));

  std::unique_ptr<DosFile> file;
  ASSERT_EQ(directory->Open("x\\..\\..\\5.MSG", open_mode::kReadDenyNone, file), 0);
  char bytes[16];
  std::size_t got = 0;
  ASSERT_EQ(file->Read(bytes, sizeof bytes, got), 0);
  EXPECT_EQ(std::string(bytes, got), "planted");
  EXPECT_EQ(directory->Delete("x\\..\\..\\5.MSG"), 0);
  EXPECT_EQ(folder_.Read("5.MSG"), "outside");
  // No letter case is matched, and no name leads elsewhere.
  for (const char* name : {"LOWER.MSG", "", ".", "..", "../5.MSG", "sub/x"}) {
    EXPECT_EQ(directory->Open(name, open_mode::kReadDenyNone, file), 2) << name;
    EXPECT_EQ(directory->Delete(name), 2) << name;
  }
  // The view is 11 characters long, with a null after "Lower.msg". Handed to the host as a C
  // string it would end there and open the real file, so the name must be refused.
  EXPECT_EQ(directory->Open(std::string_view("Lower.msg\0x", 11), 0, file), 2);
  EXPECT_EQ(directory->Open("Lower.msg", 0x07, file), 12);
  std::unique_ptr<DosDirectory> missing;
  EXPECT_EQ(dos_.OpenDirectory("T:\\NONE\\", missing), 3);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(Listing(folder_ / "bad"), "Lower.msg");
}

TEST_F(HostDosTest, EnvironmentAndClock) {
  const testing::ScopedEnv ge("GE", "C:\\GECHO 14");
  const testing::ScopedEnv notSet("MORVANE_NOT_SET", nullptr);
  EXPECT_EQ(dos_.GetEnv("GE"), "C:\\GECHO 14");
  EXPECT_EQ(dos_.GetEnv("MORVANE_NOT_SET"), std::nullopt);
  EXPECT_EQ(dos_.Version().major, 7);
  EXPECT_EQ(dos_.Version().minor, 10);
  DosDate now = dos_.Now();
  // The clock is the real one, so the fields can be checked against ranges but not against exact
  // values.
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12 && now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.hundredths >= 0 && now.hundredths <= 99);
  EXPECT_GT(dos_.FreeMemory(), 59000u);
}

}  // namespace
}  // namespace morvane::platform
