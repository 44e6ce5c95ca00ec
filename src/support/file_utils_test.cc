/*
 * Runs the file operations against real files in a temporary directory and checks their codes,
 * their effect on the files and the number of system calls they make. Calls pass from the tested
 * function through FaultDos, which counts them and can be told to fail some, then through
 * FakeHost, which records pauses and lock waits, to HostDos. Tests plan a failure just before the
 * call it is meant for, because a plan left unused would hit a later call of the same kind.
 * Locking is tested against a real lock held by a LockHolder.
 */
#include "support/file_utils.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/dos/posix_dos.h"
#include "platform/testing/fake_host.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/folder_reads.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/lock_holder.h"
#include "platform/testing/temp_dir.h"

namespace morvane::support {
namespace {

using platform::testing::LockHolder;

namespace dos_error = platform::dos_error;
namespace open_mode = platform::open_mode;
using platform::DosError;
using platform::testing::FaultDos;
using platform::testing::Operation;
using platform::testing::TempDir;

// Real files in a fresh directory, reached through a Dos that can be told to fail.
class FileUtilsTest : public ::testing::Test {
 protected:
  FileUtilsTest() : fake_(host_), dos_(fake_) {}

  std::string Path(const std::string& relative) const { return dir_ / relative; }

  // Opens `relative`, which must exist, for reading and writing.
  BoundFile OpenForUpdate(const std::string& relative, std::uint32_t recordSize = 1) {
    BoundFile file;
    BindFile(file, dos_, Path(relative));
    // EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a BoundFile.
    EXPECT_TRUE(OpenExistingRetry(file, recordSize, open_mode::kReadWriteDenyNone));
    return file;
  }

  TempDir dir_;
  // The order of these three members matters: each layer is constructed on the one declared before
  // it.
  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  platform::testing::FakeHost fake_;
  FaultDos dos_;
};

// A retrying operation on an open file, with the system call it repeats.
struct RetryingOperation {
  const char* name;
  // The kind of call that FaultDos is told to fail and whose count is compared.
  Operation op;
  std::function<bool(BoundFile&)> run;
};

// All five go through the same retry helper, so one table of cases can be run against each of
// them.
const RetryingOperation kRetryingOperations[] = {
    {"open", Operation::kOpen,
     [](BoundFile& file) { return OpenExistingRetry(file, 1, open_mode::kReadWriteDenyNone); }},
    {"read", Operation::kRead,
     [](BoundFile& file) {
       char block[16];
       std::uint16_t got = 0;
       return ReadBlockRetry(file, block, sizeof block, got);
     }},
    {"write", Operation::kWrite,
     [](BoundFile& file) { return WriteBlockRetry(file, "sixteen bytes...", 16); }},
    {"read at", Operation::kRead,
     [](BoundFile& file) {
       char block[16];
       std::uint16_t got = 0;
       // Record 8 of size 1 is byte 8; the 16 bytes end at 24, well inside the 64-byte test file.
       return ReadBlockAtRetry(file, 8, block, sizeof block, got);
     }},
    {"write at", Operation::kWrite,
     [](BoundFile& file) { return WriteBlockAtRetry(file, 8, "sixteen bytes...", 16); }},
};

// Crosses every retrying operation with every planned error. The cases around the limit are the
// telling ones: 149 denials still succeed on call 150, while 150 denials use up all attempts. The
// other codes stop after one call, although five failures were planned.
TEST_F(FileUtilsTest, RetriesOnlyWhileAccessIsDenied) {
  const struct {
    DosError error;
    int times;
    bool ok;
    DosError lastIoError;
    int attempts;
  } cases[] = {
      {dos_error::kAccessDenied, 2, true, dos_error::kNone, 3},
      {dos_error::kAccessDenied, 149, true, dos_error::kNone, 150},
      {dos_error::kAccessDenied, 150, false, dos_error::kAccessDenied, 150},
      {dos_error::kAccessDenied, 1000, false, dos_error::kAccessDenied, 150},
      {dos_error::kFileNotFound, 5, false, dos_error::kFileNotFound, 1},
      {dos_error::kLockViolation, 5, false, dos_error::kLockViolation, 1},
      {dos_error::kDiskWriteError, 5, false, dos_error::kDiskWriteError, 1},
  };
  dir_.Write("SHARED.DAT", std::string(64, 'x'));
  for (const RetryingOperation& operation : kRetryingOperations) {
    for (const auto& c : cases) {
      BoundFile file = OpenForUpdate("SHARED.DAT");
      // Taken after OpenForUpdate, so that its own open is not counted in the "open" row.
      const int before = dos_.Calls(operation.op);
      dos_.Fail(operation.op, c.error, c.times);
      EXPECT_EQ(operation.run(file), c.ok) << operation.name << " " << c.error << "x" << c.times;
      EXPECT_EQ(LastIoError(), c.lastIoError) << operation.name << " " << c.error << "x" << c.times;
      EXPECT_EQ(dos_.Calls(operation.op) - before, c.attempts)
          << operation.name << " " << c.error << "x" << c.times;
      // Drops what is left of the plan. After the case of 1000 denials 850 remain, and in the
      // "open" row they would make the next OpenForUpdate fail.
      dos_.Fail(operation.op, dos_error::kNone, 0);
    }
  }
  EXPECT_EQ(fake_.Sleeps(), 0);  // these retries do not pause
}

TEST_F(FileUtilsTest, OpenOfMissingFileFailsWithTheSystemCode) {
  BoundFile file;
  EXPECT_TRUE(BindFile(file, dos_, Path("NONE.DAT")));
  EXPECT_FALSE(OpenExistingRetry(file, 1, open_mode::kReadDenyNone));
  EXPECT_EQ(LastIoError(), dos_error::kFileNotFound);
  EXPECT_FALSE(file.IsOpen());
  // Binding again clears the code without looking for the file, which is still missing.
  BindFile(file, dos_, Path("NONE.DAT"));
  EXPECT_EQ(LastIoError(), dos_error::kNone);
}

TEST_F(FileUtilsTest, WriteThatCannotCompleteIsError101) {
  // A file size limit the file has reached: every write fails, and is not tried again.
  dir_.Write("FULL.DAT", "abc");
  // The size limit holds for a whole process, so it is set in a child and the test process keeps
  // its own.
  const pid_t pid = fork();
  if (pid == 0) {
    // The default action of SIGXFSZ ends the process; when it is ignored, the write returns an
    // error instead.
    signal(SIGXFSZ, SIG_IGN);
    // Three bytes is the present length of the file, so a write at offset 3 has no room for even
    // one byte.
    const rlimit limit{3, 3};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    BoundFile file = OpenForUpdate("FULL.DAT");
    if (file.Seek(3) != 0) _exit(91);
    const bool written = WriteBlockRetry(file, "abc", 3);
    // The result travels in the exit status: 90 to 93 name the step that went wrong, otherwise it
    // is the recorded code. _exit skips destructors and exit handlers, so the child does not tear
    // down the fixture it shares with the parent.
    _exit(written ? 92 : dos_.Calls(Operation::kWrite) != 1 ? 93 : LastIoError());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), dos_error::kDiskWriteError);
}

// Ten bytes in records of three make three whole records and one byte over, so each count below
// shows the rounding.
TEST_F(FileUtilsTest, BlocksCountRecords) {
  dir_.Write("RECORDS.DAT", "aaabbbcccd");
  BoundFile file = OpenForUpdate("RECORDS.DAT", 3);
  std::int64_t records = 0;
  EXPECT_EQ(file.Size(records), dos_error::kNone);
  EXPECT_EQ(records, 3);
  ASSERT_EQ(file.Seek(1), dos_error::kNone);
  char block[16] = {};
  std::uint16_t got = 0;
  // Asks for 15 bytes from byte 3 on and gets the 7 that are there.
  EXPECT_TRUE(ReadBlockRetry(file, block, 5, got));
  EXPECT_EQ(got, 2);  // the lone "d" is no whole record
  EXPECT_EQ(std::string(block, 7), "bbbcccd");
  ASSERT_EQ(file.Seek(0), dos_error::kNone);
  EXPECT_TRUE(WriteBlockRetry(file, "XXXYYY", 2));
  // Record 2 starts at byte 6, where 4 bytes remain: one whole record, though all 4 reach the
  // buffer.
  EXPECT_TRUE(ReadBlockAtRetry(file, 2, block, 5, got));
  EXPECT_EQ(got, 1);
  EXPECT_EQ(std::string(block, 4), "cccd");
  EXPECT_TRUE(WriteBlockAtRetry(file, 4, "ZZZ", 1));  // past the end: the gap is zeros
  EXPECT_EQ(file.Close(), dos_error::kNone);
  // The length is given because the text holds zero bytes: record 4 starts at byte 12, so bytes 10
  // and 11 are the gap.
  EXPECT_EQ(dir_.Read("RECORDS.DAT"), std::string("XXXYYYcccd\0\0ZZZ", 15));
}

TEST_F(FileUtilsTest, LockAnswerInvalidFunctionMeansNoLockingAndCountsAsLocked) {
  dir_.Write("MSGINFO.BBS", std::string(406, '\0'));
  BoundFile file = OpenForUpdate("MSGINFO.BBS");
  dos_.Fail(Operation::kLock, dos_error::kInvalidFunction);
  // The locked byte lies just past the end of the 406-byte file; a region lock does not need data
  // beneath it.
  EXPECT_EQ(LockRegion(file, 406, 1), dos_error::kNone);
  dos_.Fail(Operation::kUnlock, dos_error::kInvalidFunction);
  EXPECT_EQ(UnlockRegion(file, 406, 1), dos_error::kNone);
  dos_.Fail(Operation::kLock, dos_error::kInvalidHandle);
  // Only a lock violation is worth waiting for, so any other code comes back at once and without a
  // pause.
  EXPECT_EQ(LockRegionRetry(file, 406, 1), dos_error::kInvalidHandle);
  EXPECT_EQ(fake_.Sleeps(), 0);
}

TEST_F(FileUtilsTest, LockRetryWaitsForAnotherProgramToLetGo) {
  dir_.Write("MSGINFO.BBS", std::string(406, '\0'));
  LockHolder holder(Path("MSGINFO.BBS"), 406, 1, 1000);
  ASSERT_TRUE(holder.locked());
  BoundFile file = OpenForUpdate("MSGINFO.BBS");
  // A single attempt first, to show that the other lock is in force before the retrying call is
  // measured.
  EXPECT_EQ(LockRegion(file, 406, 1), dos_error::kLockViolation);
  const int before = dos_.Calls(Operation::kLock);
  EXPECT_EQ(LockRegionRetry(file, 406, 1), dos_error::kNone);
  const int attempts = dos_.Calls(Operation::kLock) - before;
  std::printf("locked after %d attempts\n", attempts);
  // At least one refusal and the final success; staying below RetryCount shows that the loop ended
  // because it got the lock.
  EXPECT_GE(attempts, 2);
  EXPECT_LT(attempts, RetryCount);
  // One pause after every refused attempt, none after the one that locked.
  EXPECT_EQ(fake_.Sleeps(), attempts - 1);
  EXPECT_EQ(fake_.Slept(), (attempts - 1) * RetryDelay);
  // The wait is told once, when it is over, with the file and the time it paused.
  using Wait = platform::testing::FakeHost::LockWait;
  // The last field is false because the lock was obtained in the end.
  const std::vector<Wait> told = {{Path("MSGINFO.BBS"), (attempts - 1) * RetryDelay, false}};
  EXPECT_EQ(fake_.LockWaits(), told);
  EXPECT_EQ(UnlockRegion(file, 406, 1), dos_error::kNone);
}

TEST_F(FileUtilsTest, LockRetryGivesUpAfterRetryCountAttempts) {
  dir_.Write("MSGINFO.BBS", std::string(406, '\0'));
  LockHolder holder(Path("MSGINFO.BBS"), 406);
  ASSERT_TRUE(holder.locked());
  BoundFile file = OpenForUpdate("MSGINFO.BBS");
  // The lock is real; only the pauses are counted instead of slept (150 x 100 ms in all).
  fake_.SetSleepReal(false);
  EXPECT_EQ(LockRegionRetry(file, 406, 1), dos_error::kLockViolation);
  // The fixture is new for each test and nothing before this point locked through dos_, so the
  // total is that of the one call.
  EXPECT_EQ(dos_.Calls(Operation::kLock), RetryCount);
  EXPECT_EQ(fake_.Sleeps(), RetryCount);
  EXPECT_EQ(fake_.Slept(), std::chrono::milliseconds(15000));
  using Wait = platform::testing::FakeHost::LockWait;
  // Here the last field is true: the wait ended without the lock.
  const std::vector<Wait> told = {{Path("MSGINFO.BBS"), std::chrono::milliseconds(15000), true}};
  EXPECT_EQ(fake_.LockWaits(), told);
}

TEST_F(FileUtilsTest, UnlockedRegionLocksAtOnce) {
  dir_.Write("MSGINFO.BBS", std::string(406, '\0'));
  BoundFile file = OpenForUpdate("MSGINFO.BBS");
  EXPECT_EQ(LockRegionRetry(file, 406, 1), dos_error::kNone);
  EXPECT_EQ(dos_.Calls(Operation::kLock), 1);
  EXPECT_EQ(fake_.Sleeps(), 0);
  EXPECT_TRUE(fake_.LockWaits().empty()) << "no wait, nothing told";
  EXPECT_EQ(UnlockRegion(file, 406, 1), dos_error::kNone);
}

// The two lookups differ on a directory: FileExists answers false for it, FileSizeByName answers 0
// and not -1.
TEST_F(FileUtilsTest, ExistenceAndSizeByName) {
  dir_.Write("HUNDRED.DAT", std::string(100, 'x'));
  dir_.Write("EMPTY.DAT", "");
  std::filesystem::create_directory(dir_.path() / "SUBDIR");
  EXPECT_TRUE(FileExists(dos_, Path("HUNDRED.DAT")));
  EXPECT_TRUE(FileExists(dos_, Path("hundred.dat")));  // names match without regard to case
  EXPECT_TRUE(FileExists(dos_, Path("EMPTY.DAT")));
  EXPECT_FALSE(FileExists(dos_, Path("MISSING.DAT")));
  EXPECT_FALSE(FileExists(dos_, Path("SUBDIR")));
  EXPECT_FALSE(FileExists(dos_, Path("NODIR/HUNDRED.DAT")));
  EXPECT_EQ(FileSizeByName(dos_, Path("HUNDRED.DAT")), 100);
  EXPECT_EQ(FileSizeByName(dos_, Path("EMPTY.DAT")), 0);
  EXPECT_EQ(FileSizeByName(dos_, Path("MISSING.DAT")), -1);
  EXPECT_EQ(FileSizeByName(dos_, Path("SUBDIR")), 0);
  // Existence and size both come from the directory entry, so no file was opened.
  EXPECT_EQ(dos_.Calls(Operation::kOpen), 0);
}

// A name is looked up, not searched for: a file spelled as it is stored costs
// no directory read, however many times it is checked.
TEST_F(FileUtilsTest, ExistenceIsALookupWithoutASearch) {
  dir_.Write("READONLY.DAT", "r");
  dir_.Write(".HIDDEN", "h");
  std::filesystem::permissions(dir_.path() / "READONLY.DAT", std::filesystem::perms::owner_read);
  // A FIFO has a name in the directory but is no regular file.
  ASSERT_EQ(mkfifo(Path("FIFO.DAT").c_str(), 0644), 0);
  EXPECT_TRUE(FileExists(dos_, Path("READONLY.DAT")));
  EXPECT_TRUE(FileExists(dos_, Path(".HIDDEN")));
  EXPECT_FALSE(FileExists(dos_, Path("FIFO.DAT")));  // no file of the DOS layer
  // The baseline is taken after the first lookups, so only reads caused by the repeated checks
  // would show.
  const std::uint64_t listings = platform::testing::FolderReads(host_);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(FileExists(dos_, Path("READONLY.DAT")));
  EXPECT_EQ(platform::testing::FolderReads(host_), listings);
  EXPECT_EQ(dos_.Calls(Operation::kFindFirst), 0);
}

// A lookup that could not tell (a directory that failed to read) is no missing file: a
// write that would create the file answers the lookup's error and empties nothing.
TEST_F(FileUtilsTest, ALookupThatFailedIsNoMissingFile) {
  dir_.Write("LASTREAD", "abcd");
  // Starts as true, so the later checks for false show that LookUpFile sets it itself.
  bool exists = true;
  EXPECT_EQ(LookUpFile(dos_, Path("LASTREAD"), exists), dos_error::kNone);
  EXPECT_TRUE(exists);
  for (const char* missing : {"MISSING", "NODIR/LASTREAD"}) {
    EXPECT_EQ(LookUpFile(dos_, Path(missing), exists), dos_error::kNone) << missing;
    EXPECT_FALSE(exists) << missing;
  }
  dos_.Fail(Operation::kStat, dos_error::kDiskReadError);
  EXPECT_EQ(LookUpFile(dos_, Path("LASTREAD"), exists), dos_error::kDiskReadError);
  EXPECT_FALSE(exists);
  // Planned again, because the failure above was used up by the LookUpFile call.
  dos_.Fail(Operation::kStat, dos_error::kDiskReadError);
  // A count of 0 writes nothing, so the content could only be lost by creating the file anew; the
  // checks below rule that out.
  EXPECT_EQ(WriteFileAt(dos_, Path("LASTREAD"), "", 0, 0), dos_error::kDiskReadError);
  EXPECT_EQ(dir_.Read("LASTREAD"), "abcd");
  EXPECT_EQ(dos_.Calls(Operation::kCreate), 0);
}

TEST_F(FileUtilsTest, ReadFileAtMissingFileOpensNothing) {
  char block[8];
  EXPECT_EQ(ReadFileAt(dos_, Path("LASTREAD"), block, sizeof block, 0), kFileDoesNotExist);
  EXPECT_EQ(ReadFileBlock(dos_, Path("LASTREAD"), block, sizeof block), kFileDoesNotExist);
  EXPECT_EQ(dos_.Calls(Operation::kOpen), 0);
}

TEST_F(FileUtilsTest, ReadFileAtReadsWhatThereIs) {
  std::string content;
  for (int i = 0; i < 100; ++i) content += static_cast<char>('A' + i % 26);
  dir_.Write("MSGINFO.BBS", content);
  // The filler shows how far the read reached: 100 bytes arrive and the one after them is still a
  // dash.
  std::vector<char> block(406, '-');
  EXPECT_EQ(ReadFileBlock(dos_, Path("MSGINFO.BBS"), block.data(), 406), dos_error::kNone);
  EXPECT_EQ(std::string(block.data(), 100), content);
  EXPECT_EQ(block[100], '-');
  char four[4];
  // The letters repeat every 26 bytes, so offset 26 starts at A again.
  EXPECT_EQ(ReadFileAt(dos_, Path("MSGINFO.BBS"), four, 4, 26), dos_error::kNone);
  EXPECT_EQ(std::string(four, 4), "ABCD");
  // Starting past the end is a read of nothing, not an error.
  EXPECT_EQ(ReadFileAt(dos_, Path("MSGINFO.BBS"), four, 4, 5000), dos_error::kNone);
}

TEST_F(FileUtilsTest, ReadFileAtReportsTheFirstError) {
  dir_.Write("LASTREAD", "abcd");
  char block[4];
  // Exactly as many denials as the open makes attempts, so none are left over for the next call.
  dos_.Fail(Operation::kOpen, dos_error::kAccessDenied, RetryCount);
  EXPECT_EQ(ReadFileAt(dos_, Path("LASTREAD"), block, 4, 0), dos_error::kAccessDenied);
  dos_.Fail(Operation::kRead, dos_error::kDiskReadError);
  EXPECT_EQ(ReadFileAt(dos_, Path("LASTREAD"), block, 4, 0), dos_error::kDiskReadError);
  // The data has been read by then, but the answer is that of the final close.
  dos_.Fail(Operation::kClose, dos_error::kInvalidHandle);
  EXPECT_EQ(ReadFileAt(dos_, Path("LASTREAD"), block, 4, 0), dos_error::kInvalidHandle);
}

TEST_F(FileUtilsTest, WriteFileAtCreatesOrUpdatesInPlace) {
  // An empty write still creates the file, and does so without a write call.
  EXPECT_EQ(WriteFileAt(dos_, Path("LASTREAD"), "", 0, 0), dos_error::kNone);
  EXPECT_TRUE(dir_.Exists("LASTREAD"));
  EXPECT_EQ(dir_.Read("LASTREAD"), "");
  EXPECT_EQ(dos_.Calls(Operation::kWrite), 0);

  EXPECT_EQ(WriteFileAt(dos_, Path("LASTREAD"), "ab", 2, 4), dos_error::kNone);
  EXPECT_EQ(dir_.Read("LASTREAD"), std::string(4, '\0') + "ab");
  // Replaces bytes 1 and 2 only. The file keeps its length and the rest of its content, since an
  // existing file is opened and not created again.
  EXPECT_EQ(WriteFileAt(dos_, Path("LASTREAD"), "XY", 2, 1), dos_error::kNone);
  EXPECT_EQ(dir_.Read("LASTREAD"), std::string("\0XY\0ab", 6));
}

TEST_F(FileUtilsTest, WriteFileAtReportsAWriteError) {
  dir_.Write("LASTREAD", "abcd");
  dos_.Fail(Operation::kWrite, dos_error::kDiskWriteError);
  EXPECT_EQ(WriteFileAt(dos_, Path("LASTREAD"), "XY", 2, 0), dos_error::kDiskWriteError);
  EXPECT_EQ(dir_.Read("LASTREAD"), "abcd");
}

TEST_F(FileUtilsTest, ExtendFileAppendsZeroBlocks) {
  // 500 bytes grown by two blocks and 1000 bytes: writes of 8000, 8000 and 1000. A failure
  // planned for a later write shows how far the earlier ones reached.
  const struct {
    int writesBeforeFailure;
    DosError result;
    std::size_t size;
  } cases[] = {
      {1, dos_error::kDiskWriteError, 8500},
      {2, dos_error::kDiskWriteError, 16500},
      {3, dos_error::kNone, 17500},
  };
  for (const auto& c : cases) {
    dir_.Write("MSGTXT.BBS", std::string(500, 'x'));
    const int before = dos_.Calls(Operation::kWrite);
    // The last argument is the number of writes that pass before the failure. With 3 all writes
    // get through: one block gives 8500 bytes, two give 16500, and the last 1000 bring it to
    // 17500.
    dos_.Fail(Operation::kWrite, dos_error::kDiskWriteError, 1, c.writesBeforeFailure);
    EXPECT_EQ(ExtendFile(dos_, Path("MSGTXT.BBS"), 17500), c.result);
    EXPECT_EQ(dos_.Calls(Operation::kWrite) - before,
              std::min(c.writesBeforeFailure + 1, 3));  // no write after the first error
    const std::string content = dir_.Read("MSGTXT.BBS");
    EXPECT_EQ(content.size(), c.size);
    EXPECT_EQ(content.substr(0, 500), std::string(500, 'x'));
    EXPECT_EQ(content.substr(500), std::string(c.size - 500, '\0'));
  }
}

TEST_F(FileUtilsTest, ExtendFileLeavesALongEnoughFileAlone) {
  // Well below, just below and exactly at the present length: what is left to write comes out as 0
  // each time.
  for (const std::int32_t newSize : {0, 499, 500}) {
    dir_.Write("MSGTXT.BBS", std::string(500, 'x'));
    EXPECT_EQ(ExtendFile(dos_, Path("MSGTXT.BBS"), newSize), dos_error::kNone);
    EXPECT_EQ(dir_.Read("MSGTXT.BBS"), std::string(500, 'x'));
  }
  EXPECT_EQ(dos_.Calls(Operation::kWrite), 0);
}

// Exactly one block is missing, so the loop does not run and the final write carries all 8000
// bytes in a single call.
TEST_F(FileUtilsTest, ExtendFileCreatesAMissingFile) {
  EXPECT_EQ(ExtendFile(dos_, Path("MSGIDX.BBS"), 8000), dos_error::kNone);
  EXPECT_EQ(dir_.Read("MSGIDX.BBS"), std::string(8000, '\0'));
  EXPECT_EQ(dos_.Calls(Operation::kWrite), 1);
}

TEST_F(FileUtilsTest, UniqueFileNameLeavesNoFile) {
  const std::string directory = dir_.path().string();
  const std::string name = UniqueFileName(dos_, directory);
  ASSERT_GT(name.size(), directory.size() + 1);
  // The directory was passed without a trailing backslash, and the path has one before the name.
  EXPECT_EQ(name.substr(0, directory.size() + 1), directory + "\\");
  // The name proper has no extension and no further separator.
  EXPECT_EQ(name.find_first_of("\\/.", directory.size() + 1), std::string::npos) << name;
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  // A directory that already ends in a backslash gives a path with the same beginning.
  EXPECT_EQ(UniqueFileName(dos_, directory + "\\").substr(0, directory.size() + 1),
            directory + "\\");
}

TEST_F(FileUtilsTest, UniqueFileNameIsEmptyOnAnyFailure) {
  const std::string directory = dir_.path().string();
  // One failure for each of the three steps: making the file, closing it and deleting it.
  for (const Operation op : {Operation::kCreateUnique, Operation::kClose, Operation::kDelete}) {
    dos_.Fail(op, dos_error::kAccessDenied);
    EXPECT_EQ(UniqueFileName(dos_, directory), "") << static_cast<int>(op);
  }
  EXPECT_EQ(UniqueFileName(dos_, Path("NO-SUCH-DIR")), "");
}

// Guards the order in UniqueFileName: the delete has to run whatever the close answered, and only
// then is the name given up.
TEST_F(FileUtilsTest, UniqueFileNameWhoseCloseFailedStillRemovesTheFile) {
  dos_.Fail(Operation::kClose, dos_error::kInvalidHandle);
  EXPECT_EQ(UniqueFileName(dos_, dir_.path().string()), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

}  // namespace
}  // namespace morvane::support
