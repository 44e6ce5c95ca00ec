/*
 * Drives DosFile handles opened through a HostDos whose drive T is a temporary folder, and
 * compares the answers with literal DOS error numbers: 0 for success, 6 for a closed handle, 33
 * for a lock conflict, 101 for a write cut short. Work that would change the test process, such as
 * a file size limit, or that needs a rival process, such as a second lock owner, runs in forked
 * children that report by exit code or over pipes. Where the bytes on disk matter, they are read
 * back through the folder and not through the handle.
 */
#include "platform/dos/posix_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/dos/posix_dos.h"
#include "platform/testing/temp_dir.h"

namespace morvane::platform {
namespace {

using testing::TempDir;

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.Write("MSGINFO.BBS", std::string(400, 'i')); }

  std::unique_ptr<DosFile> OpenInfo(HostDos& dos, std::uint8_t mode) {
    std::unique_ptr<DosFile> file;
    // The file was written as MSGINFO.BBS, so this open also relies on lookup without regard to
    // case. EXPECT is used because ASSERT cannot return from a function that has a result.
    EXPECT_EQ(dos.Open("T:\\msginfo.bbs", mode, file), 0);
    return file;
  }

  TempDir folder_;
  // Must stay below folder_: members are initialised in order of declaration, and this one reads
  // the folder's path.
  HostDos dos_{DriveMap{{'T', folder_.path().string()}}};
};

// Runs `child` in a forked process and answers its exit code.
template <typename Child>
int InChild(Child child) {
  pid_t pid = fork();
  // _exit skips the exit handlers and the destructors of the copied fixture, which are the
  // parent's to run. Only the low eight bits of the code reach the parent, so `child` has to
  // answer within 0 to 255.
  if (pid == 0) _exit(child());
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives -1, which no exit code can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileTest, ReadWriteSeekSizeTruncate) {
  std::unique_ptr<DosFile> file;
  ASSERT_EQ(dos_.Create("T:\\NEW.MSG", file), 0);
  ASSERT_EQ(file->Write("0123456789", 10), 0);
  std::int64_t value = 0;
  ASSERT_EQ(file->Size(value), 0);
  EXPECT_EQ(value, 10);
  ASSERT_EQ(file->Seek(4), 0);
  char bytes[16];
  std::size_t got = 0;
  ASSERT_EQ(file->Read(bytes, sizeof bytes, got), 0);
  EXPECT_EQ(std::string(bytes, got), "456789");
  // The read from 4 took six bytes and left the pointer at 10, the end. Reading there is a success
  // with a count of 0, not an error.
  ASSERT_EQ(file->Read(bytes, sizeof bytes, got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(file->Seek(6), 0);
  // The cut is made at the file pointer, so the seek to 6 decides that "012345" remains.
  ASSERT_EQ(file->Truncate(), 0);
  ASSERT_EQ(file->SeekToEnd(value), 0);
  EXPECT_EQ(value, 6);
  ASSERT_EQ(file->Seek(8), 0);  // beyond the end: the write fills the gap
  ASSERT_EQ(file->Write("x", 1), 0);
  ASSERT_EQ(file->Commit(), 0);
  ASSERT_EQ(file->Close(), 0);
  // Close drops the descriptor even from the handle's own state, so a second Close and a later
  // Read both answer 6.
  EXPECT_EQ(file->Close(), 6);
  EXPECT_EQ(file->Read(bytes, 1, got), 6);
  // Six kept bytes, zeros at 6 and 7, and the "x" at 8 make nine. The explicit length keeps the
  // zeros from ending the expected string.
  EXPECT_EQ(folder_.Read("NEW.MSG"), std::string("012345\0\0x", 9));
}

TEST_F(FileTest, TransfersAtAnOffsetLeaveTheFilePointer) {
  std::unique_ptr<DosFile> file;
  ASSERT_EQ(dos_.Create("T:\\AT.BBS", file), 0);
  ASSERT_EQ(file->Write("0123456789", 10), 0);
  ASSERT_EQ(file->Seek(2), 0);
  ASSERT_EQ(file->WriteAt(12, "xy", 2), 0);  // beyond the end: the gap reads as zeros
  char bytes[16];
  std::size_t got = 0;
  ASSERT_EQ(file->ReadAt(8, bytes, sizeof bytes, got), 0);
  // The write at 12 made the file 14 bytes long, so a read of 16 from 8 gets six: "89", the two
  // zeros of the gap and "xy".
  EXPECT_EQ(std::string(bytes, got), std::string("89\0\0xy", 6));
  ASSERT_EQ(file->ReadAt(20, bytes, sizeof bytes, got), 0);
  EXPECT_EQ(got, 0u);
  // The pointer is still at 2 from the Seek, whatever the transfers at 12, 8 and 20 did.
  ASSERT_EQ(file->Read(bytes, 2, got), 0);
  EXPECT_EQ(std::string(bytes, got), "23");
  ASSERT_EQ(file->Close(), 0);
  EXPECT_EQ(file->ReadAt(0, bytes, 1, got), 6);
  EXPECT_EQ(file->WriteAt(0, "z", 1), 6);
}

TEST_F(FileTest, ReadFollowsAFileThatGrows) {
  folder_.Write("GROW.MSG", "abc");
  std::unique_ptr<DosFile> reader;
  ASSERT_EQ(dos_.Open("T:\\GROW.MSG", open_mode::kReadDenyNone, reader), 0);
  std::unique_ptr<DosFile> writer;
  ASSERT_EQ(dos_.Open("T:\\GROW.MSG", open_mode::kReadWriteDenyNone, writer), 0);
  char bytes[2];
  std::size_t got = 0;
  ASSERT_EQ(reader->Read(bytes, 2, got), 0);
  EXPECT_EQ(std::string(bytes, got), "ab");
  std::int64_t end = 0;
  ASSERT_EQ(writer->SeekToEnd(end), 0);
  ASSERT_EQ(writer->Write("defg", 4), 0);
  std::string rest;
  // The file now holds seven bytes and the reader stands at 2, so the reads give "cd", "ef" and
  // "g". The count of 1 ends the loop, with no seek or reopening needed to see the new bytes.
  do {
    ASSERT_EQ(reader->Read(bytes, 2, got), 0);
    rest.append(bytes, got);
  } while (got == 2);
  EXPECT_EQ(rest, "cdefg");
}

TEST_F(FileTest, WriteThatStopsShortAnswers101) {
  // A file size limit: the first write stops part way, the next one fails.
  EXPECT_EQ(InChild([&] {
              // Ignored, so that a write at the size limit fails with an errno instead of killing
              // the child.
              signal(SIGXFSZ, SIG_IGN);
              // Of the 4000 bytes, the first write places 1000 and the retry for the other 3000
              // fails. The limit is set in the child because it would otherwise hold for the tests
              // that follow. Exit codes 90 and 91 mark a failed setup, apart from the answer of
              // Write.
              rlimit limit{1000, 1000};
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 90;
              std::unique_ptr<DosFile> big;
              if (dos_.Create("T:\\BIG.MSG", big) != 0) return 91;
              std::string bytes(4000, 'b');
              return static_cast<int>(big->Write(bytes.data(), bytes.size()));
            }),
            101);
  EXPECT_EQ(folder_.Read("BIG.MSG").size(), 1000u);
}

// A second process takes the lock on its own handle and holds it until told.
class LockHolder {
 public:
  explicit LockHolder(HostDos& dos) {
    if (pipe(toChild_) != 0 || pipe(fromChild_) != 0) std::abort();
    pid_ = fork();
    // The child opens the file after the fork, so the lock sits on an open file description that
    // the parent does not share. It reports 'L' or 'F', waits for a byte, unlocks, reports 'U' or
    // 'F', and waits for another byte.
    if (pid_ == 0) {
      std::unique_ptr<DosFile> file;
      char signal = 'F';
      if (dos.Open("T:\\MSGINFO.BBS", open_mode::kReadWriteDenyNone, file) == 0 &&
          file->LockRegion(100, 1) == 0) {
        signal = 'L';
      }
      Tell(fromChild_[1], signal);
      Hear(toChild_[0]);
      signal = file != nullptr && file->UnlockRegion(100, 1) == 0 ? 'U' : 'F';
      Tell(fromChild_[1], signal);
      // Stays alive with the handle open after reporting, so a lock that succeeds in the parent is
      // owed to UnlockRegion and not to the end of this process.
      Hear(toChild_[0]);
      _exit(0);
    }
  }
  ~LockHolder() {
    // Two bytes cover both waits of the child when Unlock was not called. After Unlock one is left
    // over, which does no harm because this process keeps a read end of the pipe open.
    Tell(toChild_[1], 'x');
    Tell(toChild_[1], 'x');
    waitpid(pid_, nullptr, 0);
    for (int fd : {toChild_[0], toChild_[1], fromChild_[0], fromChild_[1]}) close(fd);
  }
  // Call this once and before Unlock: both take the next letter from the same pipe, and each
  // blocks until the child has written it.
  char Locked() { return Hear(fromChild_[0]); }
  char Unlock() {
    Tell(toChild_[1], 'u');
    return Hear(fromChild_[0]);
  }

 private:
  static void Tell(int fd, char c) { (void)!write(fd, &c, 1); }
  static char Hear(int fd) {
    char c = 0;
    return read(fd, &c, 1) == 1 ? c : 0;
  }

  int toChild_[2];
  int fromChild_[2];
  pid_t pid_;
};

TEST_F(FileTest, LockHeldByAnotherProcessAnswers33UntilReleased) {
  LockHolder holder(dos_);
  ASSERT_EQ(holder.Locked(), 'L');
  // A writable handle asks for a write lock and a read-only one for a read lock. The holder's
  // write lock refuses both.
  for (std::uint8_t mode : {open_mode::kReadWriteDenyNone, open_mode::kReadDenyNone}) {
    std::unique_ptr<DosFile> file = OpenInfo(dos_, mode);
    EXPECT_EQ(file->LockRegion(100, 1), 33) << int{mode};
    // Bytes 0 to 99 end just before the locked byte 100.
    EXPECT_EQ(file->LockRegion(0, 100), 0) << int{mode};  // the bytes before are free
    EXPECT_EQ(file->UnlockRegion(0, 100), 0) << int{mode};
  }
  ASSERT_EQ(holder.Unlock(), 'U');
  std::unique_ptr<DosFile> file = OpenInfo(dos_, open_mode::kReadWriteDenyNone);
  EXPECT_EQ(file->LockRegion(100, 1), 0);
}

TEST_F(FileTest, LockBelongsToItsHandle) {
  std::unique_ptr<DosFile> locked = OpenInfo(dos_, open_mode::kReadWriteDenyNone);
  ASSERT_EQ(locked->LockRegion(100, 1), 0);
  // Within the process too, another handle is kept out.
  std::unique_ptr<DosFile> other = OpenInfo(dos_, open_mode::kReadWriteDenyNone);
  EXPECT_EQ(other->LockRegion(100, 1), 33);
  // Closing that other handle leaves the lock in place.
  EXPECT_EQ(other->Close(), 0);
  // The child inherits the descriptor of `locked` but opens its own, which is what gets refused.
  // Its exit does not release the lock, as the parent still has that description open.
  EXPECT_EQ(InChild([&] {
              std::unique_ptr<DosFile> file;
              if (dos_.Open("T:\\MSGINFO.BBS", open_mode::kReadWriteDenyNone, file) != 0) return 90;
              return static_cast<int>(file->LockRegion(100, 1));
            }),
            33);
  ASSERT_EQ(locked->UnlockRegion(100, 1), 0);
  EXPECT_EQ(InChild([&] {
              std::unique_ptr<DosFile> file;
              if (dos_.Open("T:\\MSGINFO.BBS", open_mode::kReadWriteDenyNone, file) != 0) return 90;
              return static_cast<int>(file->LockRegion(100, 1));
            }),
            0);
}

}  // namespace
}  // namespace morvane::platform
