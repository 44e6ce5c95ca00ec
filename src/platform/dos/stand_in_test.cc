// Stand-ins, where a file system refuses unnamed files: a name no message search takes, held
// locked while written, and removed by a later run once its writer is gone (killed).
#include "platform/dos/stand_in.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/dos_wildcard.h"
#include "platform/dos/posix_new_file.h"
#include "platform/testing/temp_dir.h"

namespace morvane::platform {
namespace {

using testing::TempDir;

// Opens a new descriptor at each call, because Create closes the one it is given; only a caller
// that keeps the result has to close it.
int OpenFolder(const TempDir& dir) {
  return open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A writer in a process of its own that made a stand-in (through the seam that refuses unnamed
// files), wrote part of a netmail into it and waits to be killed.
pid_t StartWriter(const TempDir& dir, const std::string& drawn) {
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    std::unique_ptr<DosFile> file;
    const int made = PosixNewFile::Create(
        OpenFolder(dir), false, [&] { return StandInName(drawn); }, file);
    const bool wrote = made == 0 && file->Write("partial netmail", 15) == dos_error::kNone;
    if (write(ready[1], wrote ? "W" : "E", 1) != 1) _exit(1);
    pause();
    _exit(0);
  }
  // With the parent's copy of the write end closed, a child that dies before reporting makes the
  // read below return 0 instead of blocking forever.
  close(ready[1]);
  char status = 0;
  const bool wrote = read(ready[0], &status, 1) == 1 && status == 'W';
  close(ready[0]);
  return wrote ? pid : -1;
}

void Kill(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

TEST(StandInTest, ANameNoMessageSearchTakes) {
  const std::string name = StandInName("0a1b2c3d");
  EXPECT_EQ(name, ".morvane-0a1b2c3d.tmp");
  for (const char* wildcard : {"*.MSG", "*.PKT", "*.?LO", "????????", "*."}) {
    EXPECT_FALSE(MatchesWildcard(wildcard, name)) << wildcard;
  }
  struct Case {
    const char* name;
    bool standIn;
  };
  // The false cases each break one rule: capitals or a hyphen among the eight characters, seven or
  // nine of them, no leading dot, another extension, or no prefix and suffix at all.
  const Case cases[] = {
      {".morvane-0a1b2c3d.tmp", true},   {".morvane-zzzzzzzz.tmp", true},
      {".morvane-0A1B2C3D.tmp", false},  {".morvane-0a1b2c3.tmp", false},
      {".morvane-0a1b2c3de.tmp", false}, {"morvane-0a1b2c3d.tmp", false},
      {".morvane-0a1b2c3d.msg", false},  {"0a1b2c3d", false},
      {".morvane-0a1b-c3d.tmp", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsStandInName(c.name), c.standIn) << c.name;
}

TEST(StandInTest, OnlyTheStandInsOfKilledWritersAreRemoved) {
  TempDir dir;
  dir.Write("2.msg", "a whole netmail");
  dir.Write("0a1b2c3d", "another program's file without extension");
  // Only seven characters are drawn here, so the sweep must pass it over although nothing holds a
  // lock on it.
  dir.Write(".morvane-0a1b2c3.tmp", "not a name this program draws");
  const pid_t killed = StartWriter(dir, "killed00");
  const pid_t writing = StartWriter(dir, "writing0");
  ASSERT_GT(killed, 0);
  ASSERT_GT(writing, 0);
  Kill(killed);
  const int folder = OpenFolder(dir);
  EXPECT_EQ(RemoveAbandonedStandIns(folder), 1);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{".morvane-0a1b2c3.tmp", ".morvane-writing0.tmp",
                                                   "0a1b2c3d", "2.msg"}))
      << "the writer still at work keeps its stand-in";
  Kill(writing);
  EXPECT_EQ(RemoveAbandonedStandIns(folder), 1);
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{".morvane-0a1b2c3.tmp", "0a1b2c3d", "2.msg"}));
  EXPECT_EQ(dir.Read("2.msg"), "a whole netmail");
  close(folder);
}

TEST(StandInTest, AStandInIsLockedWhileWrittenAndFreeOnceNamed) {
  TempDir dir;
  std::unique_ptr<DosFile> file;
  ASSERT_EQ(PosixNewFile::Create(
                OpenFolder(dir), false, [] { return StandInName("ownfile0"); }, file),
            0);
  // OFD locks belong to the open file description, so this second open conflicts with the writer's
  // lock even within one process. It has to come before Publish, while the drawn name exists, and
  // stays on the same file after the rename.
  const int other = open((dir / ".morvane-ownfile0.tmp").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  // Zeroed, so start and length 0 cover the whole file to its end, and l_pid is 0 as OFD locks
  // require.
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  EXPECT_NE(fcntl(other, F_OFD_SETLK, &whole), 0) << "held while it is written";
  const int folder = OpenFolder(dir);
  EXPECT_EQ(RemoveAbandonedStandIns(folder), 0) << "this run's own stand-in stays";
  ASSERT_EQ(file->Publish("3.msg"), dos_error::kNone);
  whole.l_type = F_RDLCK;
  // `file` is still open, so the lock can be had only because Publish released it, not because a
  // close did.
  EXPECT_EQ(fcntl(other, F_OFD_SETLK, &whole), 0) << "a named netmail is not held";
  close(other);
  close(folder);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"3.msg"});
}

// The next run that makes a stand-in in the folder first removes what a killed one left.
TEST(StandInTest, ANewFileClearsAwayWhatAKilledWriterLeft) {
  TempDir dir;
  const pid_t killed = StartWriter(dir, "killed00");
  ASSERT_GT(killed, 0);
  Kill(killed);
  // Shows that the killed writer's entry is really there before Create is asked to clear it.
  EXPECT_EQ(dir.Read(".morvane-killed00.tmp"), "partial netmail");
  std::unique_ptr<DosFile> file;
  ASSERT_EQ(PosixNewFile::Create(
                OpenFolder(dir), false, [] { return StandInName("nextrun0"); }, file,
                [](int folder) { EXPECT_EQ(RemoveAbandonedStandIns(folder), 1); }),
            0);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{".morvane-nextrun0.tmp"});
  ASSERT_EQ(file->Write("whole", 5), dos_error::kNone);
  ASSERT_EQ(file->Publish("2.msg"), dos_error::kNone);
  ASSERT_EQ(file->Close(), dos_error::kNone);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"2.msg"});
}

}  // namespace
}  // namespace morvane::platform
