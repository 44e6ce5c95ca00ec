/*
 * Checks the planned faults against real files in a temporary directory mapped as drive F:. The
 * tests set a plan, make the call that should fail, then usually repeat it to see that the plan is
 * spent and the real service answers. Expected errors are written as plain DOS numbers, so the
 * values behind the dos_error names are checked too.
 */
#include "platform/testing/fault_dos.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dos/posix_dos.h"
#include "platform/testing/temp_dir.h"

namespace morvane::platform::testing {
namespace {

class FaultDosTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.Write("A.MSG", "abcdef"); }

  // The order matters: real_ takes its drive from folder_'s path and dos_ refers to real_, so each
  // must be built after the one it needs and destroyed before it.
  TempDir folder_;
  HostDos real_{DriveMap{{'F', folder_.path().string()}}};
  FaultDos dos_{real_};
};

TEST_F(FaultDosTest, FailsTheChosenCallsAfterTheSkippedOnes) {
  dos_.Fail(Operation::kOpen, dos_error::kAccessDenied, /*times=*/2, /*skip=*/1);
  std::unique_ptr<DosFile> file;
  // One skipped call, two failures, then the plan is spent.
  const DosError expected[] = {0, 5, 5, 0};
  for (DosError want : expected) {
    EXPECT_EQ(dos_.Open("F:\\A.MSG", open_mode::kReadDenyNone, file), want);
    // `file` still holds the first call's handle when the second fails, so this also checks that a
    // failed open empties it.
    EXPECT_EQ(file != nullptr, want == 0);
  }
  EXPECT_EQ(dos_.Calls(Operation::kOpen), 4);
}

TEST_F(FaultDosTest, HandlesItOpensFailToo) {
  std::unique_ptr<DosFile> file;
  ASSERT_EQ(dos_.Open("F:\\A.MSG", open_mode::kReadWriteDenyNone, file), 0);
  dos_.Fail(Operation::kWrite, dos_error::kDiskWriteError);
  // Times 1, skip 1: the first read passes and the second fails.
  dos_.Fail(Operation::kRead, dos_error::kDiskReadError, 1, 1);
  EXPECT_EQ(file->Write("xy", 2), 101);
  EXPECT_EQ(file->Write("XY", 2), 0);
  // The successful write moved the position to 2; going back to 0 makes the read cover both the
  // new "XY" and the old "c".
  ASSERT_EQ(file->Seek(0), 0);
  char bytes[6];
  std::size_t got = 0;
  EXPECT_EQ(file->Read(bytes, 3, got), 0);
  EXPECT_EQ(std::string(bytes, got), "XYc");
  EXPECT_EQ(file->Read(bytes, 3, got), 100);
  EXPECT_EQ(got, 0u);
  dos_.Fail(Operation::kClose, dos_error::kDiskWriteError);
  EXPECT_EQ(file->Close(), 101);
  // One failed write and one that passed; both count.
  EXPECT_EQ(dos_.Calls(Operation::kWrite), 2);
  EXPECT_EQ(dos_.Calls(Operation::kRead), 2);
  // The planned close failure never reached the real file, so the handle is dropped here before
  // the content is read back.
  file.reset();
  EXPECT_EQ(folder_.Read("A.MSG"), "XYcdef");  // the failed write reached nothing
}

TEST_F(FaultDosTest, FailedSearchIsEmpty) {
  dos_.Fail(Operation::kFindFirst, dos_error::kPathNotFound);
  std::unique_ptr<DosFind> find;
  EXPECT_EQ(dos_.FindFirst("F:\\*.MSG", 0, find), 3);
  FoundFile entry;
  ASSERT_NE(find, nullptr);
  EXPECT_FALSE(find->Next(entry));
  // The plan covered one call, so the same search now reaches the folder and replaces the empty
  // one.
  EXPECT_EQ(dos_.FindFirst("F:\\*.MSG", 0, find), 0);
  ASSERT_TRUE(find->Next(entry));
  EXPECT_EQ(entry.name, "A.MSG");
}

// The opens, deletes and searches of a directory handle fail as those by path do.
TEST_F(FaultDosTest, DirectoriesItOpensFailToo) {
  std::unique_ptr<DosDirectory> directory;
  dos_.Fail(Operation::kOpenDirectory, dos_error::kPathNotFound);
  EXPECT_EQ(dos_.OpenDirectory("F:\\", directory), 3);
  EXPECT_EQ(directory, nullptr);
  ASSERT_EQ(dos_.OpenDirectory("F:\\", directory), 0);

  // Set on dos_ after the directory was opened, yet it applies to the directory's Find, because
  // both consult the same plans.
  dos_.Fail(Operation::kFindFirst, dos_error::kPathNotFound);
  std::unique_ptr<DosFind> find;
  EXPECT_EQ(directory->Find("*.MSG", 0, find), 3);
  FoundFile entry;
  EXPECT_FALSE(find->Next(entry));
  ASSERT_EQ(directory->Find("*.MSG", 0, find), 0);
  ASSERT_TRUE(find->Next(entry));

  std::unique_ptr<DosFile> file;
  dos_.Fail(Operation::kOpen, dos_error::kFileNotFound);
  EXPECT_EQ(directory->Open(entry.name, open_mode::kReadDenyNone, file), 2);
  EXPECT_EQ(file, nullptr);
  ASSERT_EQ(directory->Open(entry.name, open_mode::kReadDenyNone, file), 0);
  // The file came from the directory handle, so this shows that such files are wrapped as well.
  dos_.Fail(Operation::kRead, dos_error::kDiskReadError);
  char byte;
  std::size_t got = 0;
  EXPECT_EQ(file->Read(&byte, 1, got), 100);
  file.reset();

  dos_.Fail(Operation::kDelete, dos_error::kAccessDenied);
  EXPECT_EQ(directory->Delete(entry.name), 5);
  // The planned error came back before the real delete, so the file is still there.
  EXPECT_TRUE(folder_.Exists("A.MSG"));
  EXPECT_EQ(directory->Delete(entry.name), 0);
  EXPECT_FALSE(folder_.Exists("A.MSG"));
  // Both opens went through the directory, one failed and one passed; opening the directory itself
  // counts as kOpenDirectory.
  EXPECT_EQ(dos_.Calls(Operation::kOpen), 2);
  EXPECT_EQ(dos_.Calls(Operation::kDelete), 2);
}

}  // namespace
}  // namespace morvane::platform::testing
