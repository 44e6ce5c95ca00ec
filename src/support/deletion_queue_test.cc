#include "support/deletion_queue.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/dos/posix_dos.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/temp_dir.h"

namespace morvane {
namespace {

using platform::testing::FaultDos;
using platform::testing::Operation;
using platform::testing::TempDir;

class DeletionQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dos_.OpenDirectory(folder_.path().string(), directory_), 0);
    queue_ = std::make_unique<DeletionQueue>(*directory_);
  }
  // Message `n`, written and held open as the scan holds it.
  std::unique_ptr<platform::DosFile> Message(int n) {
    folder_.Write(Name(n), "x");
    std::unique_ptr<platform::DosFile> file;
    char byte;
    std::size_t got;
    EXPECT_EQ(directory_->OpenRead(Name(n), &byte, 1, got, file), 0);
    return file;
  }
  static std::string Name(int n) { return std::to_string(n) + ".MSG"; }

  TempDir folder_;
  platform::HostDos host_{platform::testing::HostRootAsDriveC()};
  FaultDos dos_{host_};
  std::unique_ptr<platform::DosDirectory> directory_;
  std::unique_ptr<DeletionQueue> queue_;
};

// More deletions than the queue holds, in their order; the read-only one in
// the middle fails with 5 at its turn and nothing after it is deleted.
TEST_F(DeletionQueueTest, FirstFailureEndsThemInOrder) {
  constexpr int kMessages = 700;
  for (int n = 1; n <= kMessages; ++n) {
    std::unique_ptr<platform::DosFile> file = Message(n);
    if (n == 450) {
      ASSERT_EQ(chmod((folder_ / Name(n)).c_str(), 0444), 0);
    }
    queue_->Delete(Name(n), n % 2, std::move(file));
  }
  std::string failed;
  EXPECT_EQ(queue_->Finish(failed), 5);
  EXPECT_EQ(failed, "450.MSG");
  for (int n = 1; n <= kMessages; ++n) EXPECT_EQ(folder_.Exists(Name(n)), n >= 450) << n;
  EXPECT_EQ(queue_->Deleted(0) + queue_->Deleted(1), 449);
  EXPECT_EQ(queue_->Deleted(1), 225);
}

// Entries another program deleted first are no failure, and what follows them
// is still deleted.
TEST_F(DeletionQueueTest, EntriesAlreadyGoneAreNoFailure) {
  for (int n = 1; n <= 100; ++n) {
    std::unique_ptr<platform::DosFile> file = Message(n);
    if (n % 10 == 3) {
      ASSERT_EQ(unlink((folder_ / Name(n)).c_str()), 0);
    }
    queue_->Delete(Name(n), 2, std::move(file));
  }
  queue_->Delete("never.MSG", 2, nullptr);
  std::string failed;
  EXPECT_EQ(queue_->Finish(failed), 0);
  EXPECT_EQ(queue_->Deleted(2), 90);
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

// A delete that the directory refuses takes its turn: what was queued before
// is done, nothing after it, and the failure stays.
TEST_F(DeletionQueueTest, RefusedDeleteTakesItsTurn) {
  dos_.Fail(Operation::kDelete, 101, 1, 40);
  for (int n = 1; n <= 42; ++n) queue_->Delete(Name(n), 0, Message(n));
  std::string failed;
  EXPECT_EQ(queue_->Finish(failed), 101);
  EXPECT_EQ(failed, "41.MSG");
  EXPECT_EQ(queue_->Deleted(0), 40);
  EXPECT_TRUE(folder_.Exists(Name(41)));
  EXPECT_TRUE(folder_.Exists(Name(42)));
  queue_->Delete(Name(43), 0, Message(43));
  EXPECT_EQ(queue_->Failure(failed), 101);
  EXPECT_TRUE(folder_.Exists(Name(43)));
}

// Dropped unfinished, the queue deletes nothing more once it is gone.
TEST_F(DeletionQueueTest, DroppedQueueDeletesNothingLater) {
  for (int n = 1; n <= 300; ++n) queue_->Delete(Name(n), 0, Message(n));
  queue_.reset();
  int left = 0;
  for (int n = 1; n <= 300; ++n) left += folder_.Exists(Name(n)) ? 1 : 0;
  usleep(20000);
  int later = 0;
  for (int n = 1; n <= 300; ++n) later += folder_.Exists(Name(n)) ? 1 : 0;
  EXPECT_EQ(later, left);
}

}  // namespace
}  // namespace morvane
