// The record's file: whole under its name or not there, patches wherever the
// bytes are, and an ending from a signal handler of only the parts committed.
#include "platform/record/record_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/temp_dir.h"

namespace morvane::platform {
namespace {

using testing::TempDir;

// The folder is listed in no fixed order, so the tests compare this list only where they expect a
// single name or none.
std::vector<std::string> Names(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

TEST(RecordFileTest, AppearsWholeAtTheEndAndNothingElseIsLeft) {
  TempDir dir;
  dir.Write("record.json", "the record of the run before");
  {
    RecordFile file(dir / "record.json");
    file.Append("{\"a\":[");
    file.Commit();
    // Not committed here: Finish commits what is still open together with its ending, so the 1 is
    // kept.
    file.Append("1");
    // Until Finish renames it, the new document has no name or a temporary one, so a reader still
    // gets the old record.
    EXPECT_EQ(dir.Read("record.json"), "the record of the run before");
    ASSERT_EQ(file.Finish("]}"), 0);
  }
  EXPECT_EQ(dir.Read("record.json"), "{\"a\":[1]}");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"record.json"});
}

TEST(RecordFileTest, PatchesBytesInTheBufferAndInTheFile) {
  TempDir dir;
  RecordFile file(dir / "r");
  std::string expected;
  std::vector<std::uint64_t> patched;
  // Far more than the buffer holds, so that early patches go to the file itself.
  for (int part = 0; part < 40000; ++part) {
    const std::string text = "{\"deleted\":false}\n";
    // The value starts after the 11 bytes of {"deleted": and is five bytes wide, so "true " with
    // its blank covers "false" and moves nothing behind it.
    patched.push_back(file.Offset() + 11);
    file.Append(text);
    file.Commit();
    expected += "{\"deleted\":true }\n";
  }
  // Each part is 18 bytes, so a buffer of 16384 is flushed after 910 parts. After 43 flushes the
  // first 39130 parts are in the file and patched there; the last 870 are patched in memory.
  for (const std::uint64_t at : patched) file.Patch(at, "true ");
  ASSERT_EQ(file.Finish(""), 0);
  EXPECT_EQ(dir.Read("r"), expected);
}

TEST(RecordFileTest, AGrowingPartLargerThanTheBufferIsKeptWhole) {
  TempDir dir;
  RecordFile file(dir / "r");
  const std::string large(1024 * 1024, 'x');
  file.Append("[");
  file.Commit();
  // Flushes the committed "[" and then grows the buffer to 1 MiB. The second append finds nothing
  // committed to write out, so the buffer has to double and keep the first half.
  file.Append(large);
  file.Append(large);
  ASSERT_EQ(file.Finish("]"), 0);
  EXPECT_EQ(dir.Read("r"), "[" + large + large + "]");
}

TEST(RecordFileTest, FollowsASymbolicLinkToTheFileItNames) {
  TempDir dir;
  dir.Write("real/record.json", "old");
  std::filesystem::create_symlink(dir / "real/record.json", dir / "link.json");
  // The link is resolved here, once, so the rename at the end replaces the file it names and not
  // the link.
  RecordFile file(dir / "link.json");
  ASSERT_EQ(file.Finish("new"), 0);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.json"));
  EXPECT_EQ(dir.Read("real/record.json"), "new");
}

TEST(RecordFileTest, WhatCannotTakeTheRecordIsAnErrorAndGetsNothing) {
  TempDir dir;
  dir.Write("folder/.keep", "");
  const struct {
    std::string path;
    int error;
  } cases[] = {{dir / "folder", EISDIR}, {"/dev/null", ESPIPE}, {dir / "missing/r.json", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    RecordFile file(c.path);
    EXPECT_EQ(file.Error(), c.error);
    file.Append("text");
    // The constructor's error stays the first one: Append returns at once, and Finish skips
    // writing and naming and reports it again.
    EXPECT_EQ(file.Finish("end"), c.error);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir / "folder"));
  EXPECT_FALSE(dir.Exists("missing"));
}

TEST(RecordFileTest, ARecordNeverFinishedLeavesNothing) {
  TempDir dir;
  {
    RecordFile file(dir / "r");
    file.Append("part");
    file.Commit();
  }
  // Commit alone gives no name; the destructor closes the file and, if it had a temporary name,
  // removes that.
  EXPECT_TRUE(Names(dir).empty());
}

// A signal handler is passed no pointer of the caller's, so it finds the record here.
RecordFile* signalled = nullptr;

void FinishOnSignal(int) {
  const std::string_view ending[] = {"]", "}"};
  signalled->FinishFromSignal(ending);
  // Ends the child without exit handlers or destructors. Status 0 tells the parent that the
  // handler ran; the 1 after raise would tell that it did not.
  _exit(0);
}

// A child that commits parts, leaves one half appended and half patched, and is
// ended by SIGTERM, whose handler finishes the record.
TEST(RecordFileTest, ASignalFinishesTheCommittedPartsUnderTheName) {
  TempDir dir;
  const pid_t pid = fork();
  if (pid == 0) {
    RecordFile file(dir / "r");
    signalled = &file;
    signal(SIGTERM, FinishOnSignal);
    file.Append("{[");
    file.Commit();
    const std::uint64_t at = file.Offset();
    file.Append("false");
    file.Commit();
    file.Patch(at, "true ");
    // Never committed, so the handler leaves it out: it writes the 7 committed bytes "{[true " and
    // then "]" and "}".
    file.Append(",\"half");
    raise(SIGTERM);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(dir.Read("r"), "{[true ]}");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"r"});
}

TEST(RecordFileTest, ASignalAfterTheEndChangesNothing) {
  TempDir dir;
  RecordFile file(dir / "r");
  file.Append("whole");
  file.Commit();
  ASSERT_EQ(file.Finish(""), 0);
  const std::string_view ending[] = {"more"};
  // Finish has set ended_, so this returns before it touches the descriptor, which is closed by
  // now.
  file.FinishFromSignal(ending);
  EXPECT_EQ(dir.Read("r"), "whole");
}

}  // namespace
}  // namespace morvane::platform
