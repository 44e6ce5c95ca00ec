#include "platform/dos/posix_deletions.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "platform/dos/posix_directory.h"
#include "platform/testing/temp_dir.h"

namespace morvane::platform {
namespace {

using testing::TempDir;

// Both queues, the ring where this kernel offers it, behave the same.
struct Backend {
  const char* name;
  std::function<std::unique_ptr<DosDeletions>(int)> start;
};

class DeletionsTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    fd_ = open(folder_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd_, 0);
    deletions_ = GetParam().start(fd_);
    if (deletions_ == nullptr) GTEST_SKIP() << "no io_uring with unlinkat on this kernel";
  }
  void TearDown() override {
    deletions_.reset();
    close(fd_);
  }
  // Message `n`, written and held open as the scan holds it.
  std::unique_ptr<DosFile> Message(int n) {
    folder_.Write(Name(n), "x");
    std::unique_ptr<DosFile> file;
    PosixDirectory directory(dup(fd_));
    char byte;
    std::size_t got;
    EXPECT_EQ(directory.OpenRead(Name(n), &byte, 1, got, file), 0);
    return file;
  }
  static std::string Name(int n) { return std::to_string(n) + ".MSG"; }

  TempDir folder_;
  int fd_ = -1;
  std::unique_ptr<DosDeletions> deletions_;
};

// More deletions than a chain or a batch holds, in their order; the read-only
// one in the middle fails with 5 at its turn and nothing after it is deleted.
TEST_P(DeletionsTest, FirstFailureEndsThemInOrder) {
  constexpr int kMessages = 700;
  for (int n = 1; n <= kMessages; ++n) {
    std::unique_ptr<DosFile> file = Message(n);
    if (n == 450) {
      ASSERT_EQ(chmod((folder_ / Name(n)).c_str(), 0444), 0);
    }
    deletions_->Delete(Name(n), std::move(file), n % 2);
  }
  std::string failed;
  EXPECT_EQ(deletions_->Finish(failed), 5);
  EXPECT_EQ(failed, "450.MSG");
  for (int n = 1; n <= kMessages; ++n) EXPECT_EQ(folder_.Exists(Name(n)), n >= 450) << n;
  EXPECT_EQ(deletions_->Deleted(0) + deletions_->Deleted(1), 449);
  EXPECT_EQ(deletions_->Deleted(1), 225);
}

// Entries another program deleted first are no failure, and what follows them
// in the same chain is still deleted.
TEST_P(DeletionsTest, EntriesAlreadyGoneAreNoFailure) {
  for (int n = 1; n <= 100; ++n) {
    std::unique_ptr<DosFile> file = Message(n);
    if (n % 10 == 3) {
      ASSERT_EQ(unlink((folder_ / Name(n)).c_str()), 0);
    }
    deletions_->Delete(Name(n), std::move(file), 2);
  }
  deletions_->Delete("never.MSG", nullptr, 2);
  std::string failed;
  EXPECT_EQ(deletions_->Finish(failed), 0);
  EXPECT_EQ(deletions_->Deleted(2), 90);
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

// A failure queued as such takes its turn: what was queued before is done.
TEST_P(DeletionsTest, QueuedFailureTakesItsTurn) {
  for (int n = 1; n <= 40; ++n) deletions_->Delete(Name(n), Message(n), 0);
  deletions_->Fail("41.MSG", 101);
  deletions_->Delete(Name(42), Message(42), 0);
  std::string failed;
  EXPECT_EQ(deletions_->Finish(failed), 101);
  EXPECT_EQ(failed, "41.MSG");
  EXPECT_EQ(deletions_->Deleted(0), 40);
  EXPECT_TRUE(folder_.Exists(Name(42)));
  EXPECT_EQ(deletions_->Failure(failed), 101);
}

// Dropped unfinished, the queue deletes nothing more once it is gone.
TEST_P(DeletionsTest, DroppedQueueDeletesNothingLater) {
  for (int n = 1; n <= 300; ++n) deletions_->Delete(Name(n), Message(n), 0);
  deletions_.reset();
  int left = 0;
  for (int n = 1; n <= 300; ++n) left += folder_.Exists(Name(n)) ? 1 : 0;
  usleep(20000);
  int later = 0;
  for (int n = 1; n <= 300; ++n) later += folder_.Exists(Name(n)) ? 1 : 0;
  EXPECT_EQ(later, left);
}

INSTANTIATE_TEST_SUITE_P(Backends, DeletionsTest,
                         ::testing::Values(Backend{"thread",
                                                   [](int fd) -> std::unique_ptr<DosDeletions> {
                                                     return std::make_unique<ThreadDeletions>(fd);
                                                   }},
                                           Backend{"ring",
                                                   [](int fd) -> std::unique_ptr<DosDeletions> {
                                                     return UringDeletions::Start(fd);
                                                   }}),
                         [](const ::testing::TestParamInfo<Backend>& backend) {
                           return std::string(backend.param.name);
                         });

}  // namespace
}  // namespace morvane::platform
