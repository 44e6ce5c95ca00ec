/*
 * Checks the write-back window of BufferedFile against real files: when bytes reach the disk,
 * where the window and the position stand afterwards, and what survives a failed call. Calls go
 * from the object under test through dos_, which counts them and can be told to fail, to the
 * host's file system. Results are read back through the directory instead of the object, so a byte
 * still held in the window shows as missing on disk. The order of steps matters in these tests,
 * since each Seek or Write decides what the window holds for the next one.
 */
#include "support/buffered_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/posix_dos.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/temp_dir.h"

namespace morvane::support {
namespace {

namespace dos_error = platform::dos_error;
using platform::testing::FaultDos;
using platform::testing::Operation;
using platform::testing::TempDir;

constexpr std::uint8_t kReadWriteDenyNone = platform::open_mode::kReadWriteDenyNone;

// Lets the tests see where the window stands.
class ProbedFile : public BufferedFile {
 public:
  using BufferedFile::BufferedFile;
  // File offset of the first byte in the window; it need not equal the position, which can move
  // within the window.
  std::int32_t WindowStart() const { return bufferStart; }
  // Counts the bytes held, not the capacity: a 4000-byte window at offset 4000 of a 5000-byte file
  // reports 1000.
  std::uint16_t WindowCount() const { return bufferCount; }
  bool Dirty() const { return dirty; }
};

// `count` bytes that differ from their neighbours, so that misplaced bytes show.
std::string Pattern(std::size_t count, char first = 'a') {
  std::string bytes;
  // The run repeats after 23 bytes, 'a' to 'w' by default. 23 divides none of the window sizes
  // used here, so data shifted by one whole window still compares unequal. Starting at 'A' gives
  // letters that cannot be confused with the default ones.
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>(first + i % 23);
  return bytes;
}

// Real files in a temporary directory; what the disk holds is read past the object.
class BufferedFileTest : public ::testing::Test {
 protected:
  BufferedFileTest() : dos_(host_) {}

  // The same string has to work for BufferedFile::Open and for the host streams that some tests
  // open on the file.
  std::string Path(const std::string& relative) const { return dir_ / relative; }
  std::string OnDisk(const std::string& relative) const { return dir_.Read(relative); }

  // Opens the file `relative` of the directory into `file` and writes `bytes` at `offset`.
  void OpenAndWrite(BufferedFile& file, const std::string& relative, std::int32_t offset,
                    std::string_view bytes) {
    // A failed ASSERT leaves just this helper, not the test that called it, so callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(file.Open(Path(relative), kReadWriteDenyNone));
    ASSERT_TRUE(file.Seek(offset));
    // The length is cut to 16 bits, so `bytes` must stay below 65536 characters.
    ASSERT_TRUE(file.Write(bytes.data(), static_cast<std::uint16_t>(bytes.size())));
  }

  // Moves the position to `offset` plus the bytes got, and returns a shorter string when the file
  // ends first. It uses EXPECT because ASSERT cannot be used in a function that returns a value.
  std::string ReadAll(BufferedFile& file, std::int32_t offset, std::uint16_t count) {
    std::string bytes(count, '\0');
    std::uint16_t got = 0;
    EXPECT_TRUE(file.Seek(offset));
    EXPECT_TRUE(file.Read(bytes.data(), count, got));
    bytes.resize(got);
    return bytes;
  }

  TempDir dir_;
  // Members are built in the order declared, so host_ must stay above dos_, which is constructed
  // from it.
  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  FaultDos dos_;
};

TEST_F(BufferedFileTest, OpenOfMissingFileCreatesItEmpty) {
  ProbedFile file(dos_, 4000);
  ASSERT_TRUE(file.Open(Path("NEW.MSG"), kReadWriteDenyNone));
  EXPECT_TRUE(dir_.Exists("NEW.MSG"));
  EXPECT_EQ(file.Size(), 0);
  EXPECT_EQ(file.KnownSize(), 0);
  EXPECT_TRUE(file.Seek(0));
  EXPECT_EQ(file.WindowStart(), 0);
  EXPECT_EQ(file.WindowCount(), 0);
  char byte = 0;
  // Starts at a wrong value so that the check below proves Read stores 0 itself.
  std::uint16_t got = 99;
  EXPECT_TRUE(file.Read(&byte, 1, got));
  EXPECT_EQ(got, 0);
  EXPECT_TRUE(file.Close());
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(BufferedFileTest, WriteAtTheEndReachesTheDiskAtOnce) {
  ProbedFile file(dos_, 4000);
  ASSERT_TRUE(file.Open(Path("NEW.MSG"), kReadWriteDenyNone));
  const std::string header = Pattern(190);
  ASSERT_TRUE(file.Seek(0));
  ASSERT_TRUE(file.Write(header.data(), 190));
  // Compared before Close, so the bytes must have left the object during Write.
  EXPECT_EQ(OnDisk("NEW.MSG"), header);
  EXPECT_EQ(file.KnownSize(), 190);
  EXPECT_EQ(file.Position(), 190);
  EXPECT_FALSE(file.Dirty());
  // Appending one byte at a time: one disk write per byte.
  const int before = dos_.Calls(Operation::kWrite);
  for (char c : std::string("text")) {
    ASSERT_TRUE(file.Write(&c, 1));
    EXPECT_EQ(OnDisk("NEW.MSG").back(), c);
  }
  EXPECT_EQ(dos_.Calls(Operation::kWrite) - before, 4);
  EXPECT_EQ(OnDisk("NEW.MSG"), header + "text");
  EXPECT_TRUE(file.Close());
}

TEST_F(BufferedFileTest, SeekToTheEndAnchorsAnEmptyWindowThere) {
  const std::string content = Pattern(1000);
  dir_.Write("OLD.MSG", content);
  ProbedFile file(dos_, 4000);
  ASSERT_TRUE(file.Open(Path("OLD.MSG"), kReadWriteDenyNone));
  EXPECT_EQ(file.KnownSize(), 1000);
  ASSERT_TRUE(file.Seek(1000));
  EXPECT_EQ(file.WindowStart(), 1000);
  EXPECT_EQ(file.WindowCount(), 0);
  EXPECT_EQ(dos_.Calls(Operation::kRead), 0);  // nothing to load at the end
  const std::string more = Pattern(190, 'A');
  ASSERT_TRUE(file.Write(more.data(), 190));
  EXPECT_EQ(OnDisk("OLD.MSG"), content + more);
  EXPECT_EQ(file.KnownSize(), 1190);
  EXPECT_TRUE(file.Close());
}

TEST_F(BufferedFileTest, WriteInsideTheDataWaitsForClose) {
  const std::string content = Pattern(1000);
  dir_.Write("OLD.MSG", content);
  ProbedFile file(dos_, 4000);
  ASSERT_TRUE(file.Open(Path("OLD.MSG"), kReadWriteDenyNone));
  ASSERT_TRUE(file.Seek(0));  // loads the window with the whole file
  // Offset 100 lies in the loaded window of 1000 bytes, so neither this move nor the one to 20
  // forces the edits out.
  ASSERT_TRUE(file.Seek(100));
  ASSERT_TRUE(file.Write("0123456789", 10));
  ASSERT_TRUE(file.Seek(20));
  ASSERT_TRUE(file.Write("ab", 2));
  EXPECT_TRUE(file.Dirty());
  EXPECT_EQ(OnDisk("OLD.MSG"), content);
  EXPECT_EQ(dos_.Calls(Operation::kWrite), 0);

  // Another program changes a byte inside the loaded window meanwhile: Close writes the
  // whole window back, that byte included.
  {
    // Opening with both in and out keeps the existing content; out alone would truncate the file.
    // The block closes the stream, so its byte is on disk before Close runs.
    std::fstream other(Path("OLD.MSG"), std::ios::in | std::ios::out | std::ios::binary);
    other.seekp(900);
    other.put('#');
  }
  ASSERT_TRUE(file.Close());
  // Built from the old content without the '#': offset 900 goes back to 'd', since 900 % 23 is 3.
  std::string expected = content;
  expected.replace(100, 10, "0123456789");
  expected.replace(20, 2, "ab");
  EXPECT_EQ(OnDisk("OLD.MSG"), expected);
  // Two separate edits cost one write, because both sat in the same window.
  EXPECT_EQ(dos_.Calls(Operation::kWrite), 1);
}

TEST_F(BufferedFileTest, WriteFromInsideTheDataPastItsEnd) {
  const std::string content = Pattern(100);
  dir_.Write("OLD.MSG", content);
  ProbedFile file(dos_, 4000);
  ASSERT_TRUE(file.Open(Path("OLD.MSG"), kReadWriteDenyNone));
  ASSERT_TRUE(file.Seek(90));
  const std::string piece = Pattern(20, 'A');
  ASSERT_TRUE(file.Write(piece.data(), 20));
  // The inside part went out with the window when the position left it; the rest was appended.
  EXPECT_EQ(OnDisk("OLD.MSG"), content.substr(0, 90) + piece);
  // Ten bytes replace offsets 90 to 99 and go out with the window; the other ten are appended at
  // 100 to 109, which makes the size 110.
  EXPECT_EQ(dos_.Calls(Operation::kWrite), 2);
  EXPECT_EQ(file.KnownSize(), 110);
  EXPECT_FALSE(file.Dirty());
  EXPECT_TRUE(file.Close());
}

TEST_F(BufferedFileTest, LongWriteGoesOutInWindowSizedPieces) {
  ProbedFile file(dos_, 16);
  ASSERT_TRUE(file.Open(Path("NEW.MSG"), kReadWriteDenyNone));
  ASSERT_TRUE(file.Seek(0));
  const std::string text = Pattern(40);
  ASSERT_TRUE(file.Write(text.data(), 40));
  EXPECT_EQ(dos_.Calls(Operation::kWrite), 3);  // 16, 16 and 8 bytes
  EXPECT_EQ(OnDisk("NEW.MSG"), text);
  EXPECT_EQ(ReadAll(file, 0, 40), text);
  EXPECT_TRUE(file.Close());
}

TEST_F(BufferedFileTest, ReadAcrossTheWindowReloadsIt) {
  const std::string content = Pattern(5000);
  dir_.Write("OLD.MSG", content);
  ProbedFile file(dos_, 4000);
  ASSERT_TRUE(file.Open(Path("OLD.MSG"), kReadWriteDenyNone));
  ASSERT_TRUE(file.Seek(0));
  EXPECT_EQ(file.WindowCount(), 4000);
  // The first 100 bytes come from the window at 0 and the other 400 from a new one at 4000, which
  // the file's end limits to 1000 bytes.
  EXPECT_EQ(ReadAll(file, 3900, 500), content.substr(3900, 500));
  EXPECT_EQ(file.WindowStart(), 4000);
  EXPECT_EQ(file.WindowCount(), 1000);
  EXPECT_EQ(file.Position(), 4400);
  // One read for Seek(0) and one for the crossing; going back to 3900 stayed inside the window and
  // cost none.
  EXPECT_EQ(dos_.Calls(Operation::kRead), 2);
  // Reading past the end gives what there is, and success.
  EXPECT_EQ(ReadAll(file, 4990, 100), content.substr(4990));
  EXPECT_EQ(file.Position(), 5000);
  EXPECT_TRUE(file.Close());
}

TEST_F(BufferedFileTest, FailedCloseKeepsTheFileOpenAndTheWindowDirty) {
  const std::string content = Pattern(300);
  dir_.Write("OLD.MSG", content);
  ProbedFile file(dos_, 4000);
  ASSERT_NO_FATAL_FAILURE(OpenAndWrite(file, "OLD.MSG", 10, "XYZ"));
  // This failure must not outlast the first Close: the second one has to get its window written
  // before it meets the close error.
  dos_.Fail(Operation::kWrite, dos_error::kDiskWriteError);
  EXPECT_FALSE(file.Close());
  EXPECT_TRUE(file.IsOpen());
  EXPECT_TRUE(file.Dirty());
  EXPECT_EQ(LastIoError(), dos_error::kDiskWriteError);
  EXPECT_EQ(file.LastError(), dos_error::kDiskWriteError);
  EXPECT_EQ(OnDisk("OLD.MSG"), content);
  // The window is written, then the handle's own close fails: its code is the one told.
  dos_.Fail(Operation::kClose, dos_error::kAccessDenied);
  EXPECT_FALSE(file.Close());
  EXPECT_EQ(file.LastError(), dos_error::kAccessDenied);
  // The next attempt closes.
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(file.LastError(), dos_error::kNone);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(OnDisk("OLD.MSG"), content.substr(0, 10) + "XYZ" + content.substr(13));
}

TEST_F(BufferedFileTest, FailedWriteBackKeepsThePosition) {
  const std::string content = Pattern(300);
  dir_.Write("OLD.MSG", content);
  ProbedFile file(dos_, 100);
  ASSERT_NO_FATAL_FAILURE(OpenAndWrite(file, "OLD.MSG", 10, "XYZ"));
  // Set for 1000 calls so that the write stays refused even if it is tried repeatedly; it is
  // lifted explicitly below.
  dos_.Fail(Operation::kWrite, dos_error::kAccessDenied, 1000);
  // The window starts at 10 and can reach at most offset 109, so 200 needs another window and the
  // dirty one must be written first. When that fails nothing moves: the position stays 13, just
  // after "XYZ".
  EXPECT_FALSE(file.Seek(200));
  EXPECT_EQ(LastIoError(), dos_error::kAccessDenied);
  EXPECT_EQ(file.Position(), 13);
  EXPECT_EQ(file.WindowStart(), 10);
  EXPECT_TRUE(file.Dirty());
  dos_.Fail(Operation::kWrite, dos_error::kNone, 0);
  EXPECT_TRUE(file.Seek(200));
  // Checked ahead of Close: the repeated Seek itself wrote the edit that the failed one had kept.
  EXPECT_EQ(OnDisk("OLD.MSG"), content.substr(0, 10) + "XYZ" + content.substr(13));
  EXPECT_TRUE(file.Close());
}

TEST_F(BufferedFileTest, OpenOfAnOpenObjectClosesTheFirstFile) {
  dir_.Write("FIRST.MSG", Pattern(50));
  dir_.Write("SECOND.MSG", "second");
  ProbedFile file(dos_, 4000);
  ASSERT_NO_FATAL_FAILURE(OpenAndWrite(file, "FIRST.MSG", 0, "1st"));
  ASSERT_TRUE(file.Open(Path("SECOND.MSG"), kReadWriteDenyNone));
  // The edit was still in the window when the second Open came, so that Open has to write it back
  // before letting go of the first file.
  EXPECT_EQ(OnDisk("FIRST.MSG"), "1st" + Pattern(50).substr(3));
  EXPECT_EQ(file.KnownSize(), 6);
  // The write to the first file left the position at 3; it must not carry over to the second.
  EXPECT_EQ(file.Position(), 0);
  EXPECT_EQ(ReadAll(file, 0, 100), "second");
  EXPECT_TRUE(file.Close());
}

TEST_F(BufferedFileTest, OpenFailsWhenTheOpenObjectCannotBeClosed) {
  dir_.Write("FIRST.MSG", Pattern(50));
  dir_.Write("SECOND.MSG", "second");
  ProbedFile file(dos_, 4000);
  ASSERT_NO_FATAL_FAILURE(OpenAndWrite(file, "FIRST.MSG", 0, "1st"));
  dos_.Fail(Operation::kWrite, dos_error::kDiskWriteError);
  EXPECT_FALSE(file.Open(Path("SECOND.MSG"), kReadWriteDenyNone));
  EXPECT_TRUE(file.IsOpen());
  // The edit has not reached the disk yet, so a lost window would show here as the old bytes.
  EXPECT_EQ(ReadAll(file, 0, 3), "1st");  // still the first file
  EXPECT_TRUE(file.Close());
  EXPECT_EQ(OnDisk("FIRST.MSG").substr(0, 3), "1st");
}

TEST_F(BufferedFileTest, FailedOpenLeavesTheObjectClosed) {
  // The file has to exist, so that Open takes the opening path and not the creating one tested
  // below.
  dir_.Write("LOCKED.MSG", "x");
  ProbedFile file(dos_, 4000);
  dos_.Fail(Operation::kOpen, dos_error::kAccessDenied, 1000);
  EXPECT_FALSE(file.Open(Path("LOCKED.MSG"), kReadWriteDenyNone));
  EXPECT_FALSE(file.IsOpen());
  // A single Open call makes 150 attempts while access is denied, then gives up; the 1000 failures
  // set above outlast them.
  EXPECT_EQ(dos_.Calls(Operation::kOpen), 150);
  EXPECT_EQ(file.LastError(), dos_error::kAccessDenied);
  dos_.Fail(Operation::kCreate, dos_error::kPathNotFound);
  EXPECT_FALSE(file.Open(Path("NEW.MSG"), kReadWriteDenyNone));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.LastError(), dos_error::kPathNotFound);
}

TEST_F(BufferedFileTest, AttachTakesOverAnOpenHandle) {
  std::string path;
  std::unique_ptr<platform::DosFile> handle;
  ASSERT_EQ(dos_.CreateUnique(dir_.path().string(), path, handle), 0);
  ProbedFile file(dos_, 4000);
  ASSERT_TRUE(file.Open(Path("FIRST.MSG"), kReadWriteDenyNone));
  ASSERT_TRUE(file.Write("1st", 3));
  // Ownership of the handle passes to the object. The position was 3 in the first file and has to
  // be 0 again for the attached one.
  ASSERT_TRUE(file.Attach(path, std::move(handle)));  // the first file is closed
  EXPECT_EQ(OnDisk("FIRST.MSG"), "1st");
  EXPECT_EQ(file.Position(), 0);
  EXPECT_EQ(file.KnownSize(), 0);
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Close());
  // `path` is in DOS form, so the name is what follows the last backslash; OnDisk wants it
  // relative to the directory.
  EXPECT_EQ(OnDisk(std::filesystem::path(path.substr(path.rfind('\\') + 1)).string()), "new");
  // A null handle is refused, and the object stays closed.
  EXPECT_FALSE(file.Attach(path, nullptr));
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(BufferedFileTest, ClosedObjectRefusesEveryTransfer) {
  ProbedFile file(dos_, 4000);
  char byte = 'x';
  std::uint16_t got = 7;
  EXPECT_FALSE(file.Seek(0));
  EXPECT_FALSE(file.Read(&byte, 1, got));
  // `got` held 7 before the call: a refused Read still has to clear it, so a caller never takes
  // old bytes for new ones.
  EXPECT_EQ(got, 0);
  EXPECT_FALSE(file.Write(&byte, 1));
  EXPECT_EQ(file.Size(), 0);
  EXPECT_EQ(file.Position(), 0);
  EXPECT_EQ(dos_.Calls(Operation::kRead) + dos_.Calls(Operation::kWrite), 0);
}

TEST_F(BufferedFileTest, DestructionWritesADirtyWindowBack) {
  dir_.Write("OLD.MSG", Pattern(20));
  {
    ProbedFile file(dos_, 4000);
    ASSERT_TRUE(file.Open(Path("OLD.MSG"), kReadWriteDenyNone));
    ASSERT_TRUE(file.Seek(5));
    // No Close follows; the edit is inside the data and so still in the window when the block ends
    // and the destructor runs.
    ASSERT_TRUE(file.Write("!", 1));
  }
  std::string expected = Pattern(20);
  expected[5] = '!';
  EXPECT_EQ(OnDisk("OLD.MSG"), expected);
}

TEST_F(BufferedFileTest, WriteBeforeAnySeekStartsAtTheBeginning) {
  ProbedFile file(dos_, 4000);
  ASSERT_TRUE(file.Open(Path("NEW.MSG"), kReadWriteDenyNone));
  // Open leaves the position at 0, and in an empty file that is also the end, so the bytes go to
  // disk without waiting for Close.
  ASSERT_TRUE(file.Write("abc", 3));
  EXPECT_EQ(OnDisk("NEW.MSG"), "abc");
  EXPECT_TRUE(file.Close());
}

TEST_F(BufferedFileTest, WriteAfterAFailedReloadAppendsAtThePosition) {
  const std::string content = Pattern(100);
  dir_.Write("OLD.MSG", content);
  ProbedFile file(dos_, 4000);
  ASSERT_TRUE(file.Open(Path("OLD.MSG"), kReadWriteDenyNone));
  ASSERT_TRUE(file.Seek(100));
  dos_.Fail(Operation::kRead, dos_error::kDiskReadError);
  EXPECT_FALSE(file.Seek(50));
  EXPECT_EQ(file.Position(), 100);
  // The failed load leaves the window moved to 50 but empty, while the position is still 100. The
  // two disagree here, which is the state the next Write has to cope with.
  EXPECT_EQ(file.WindowStart(), 50);
  EXPECT_EQ(file.WindowCount(), 0);
  ASSERT_TRUE(file.Write("tail", 4));
  // The write must go by the position: placed at the window's start, "tail" would have overwritten
  // offsets 50 to 53.
  EXPECT_EQ(OnDisk("OLD.MSG"), content + "tail");
  EXPECT_TRUE(file.Close());
}

TEST_F(BufferedFileTest, WriteWhereAnotherProgramHasExtendedTheFile) {
  const std::string content = Pattern(100);
  dir_.Write("OLD.MSG", content);
  ProbedFile file(dos_, 4000);
  ASSERT_TRUE(file.Open(Path("OLD.MSG"), kReadWriteDenyNone));
  const std::string appended = Pattern(50, 'A');
  // The temporary stream is destroyed at the end of this statement, which flushes the 50 bytes
  // before the next Seek loads the window.
  std::ofstream(Path("OLD.MSG"), std::ios::app | std::ios::binary) << appended;
  // The window now holds bytes beyond the size known at Open.
  ASSERT_TRUE(file.Seek(0));
  EXPECT_EQ(file.WindowCount(), 150);
  ASSERT_TRUE(file.Seek(120));
  ASSERT_TRUE(file.Write("12345", 5));
  std::string expected = content + appended;
  expected.replace(120, 5, "12345");
  // Offset 120 is past the 100 bytes known at Open yet inside the 150 loaded. The write goes to
  // disk at once, as one at the end would, and replaces the other program's bytes in place.
  EXPECT_EQ(OnDisk("OLD.MSG"), expected);
  // The window must have taken the new bytes too, or this read would return the older ones. Asking
  // for 200 yields the 150 there are.
  EXPECT_EQ(ReadAll(file, 0, 200), expected);
  EXPECT_TRUE(file.Close());
  // Closing must not put an outdated window over the bytes already written.
  EXPECT_EQ(OnDisk("OLD.MSG"), expected);
}

}  // namespace
}  // namespace morvane::support
