#include "driver/bad_message_deletions.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>

#include "platform/dos/dos_wrapper.h"
#include "platform/dos/posix_dos.h"
#include "platform/testing/fault_dos.h"
#include "platform/testing/host_drives.h"
#include "platform/testing/temp_dir.h"

namespace morvane::driver {
namespace {

using platform::testing::FaultDos;
using platform::testing::Operation;
using platform::testing::TempDir;

// A directory whose every DeleteRead takes a millisecond first.
class SlowDeletes : public platform::DosDirectory {
 public:
  explicit SlowDeletes(platform::DosDirectory& inner) : inner_(inner) {}
  platform::DosError Find(std::string_view wildcard, std::uint8_t attributes,
                          std::unique_ptr<platform::DosFind>& find) override {
    return inner_.Find(wildcard, attributes, find);
  }
  platform::DosError Open(std::string_view name, std::uint8_t mode,
                          std::unique_ptr<platform::DosFile>& file) override {
    return inner_.Open(name, mode, file);
  }
  platform::DosError Delete(std::string_view name) override { return inner_.Delete(name); }
  platform::DosError DeleteRead(const platform::Deletion& deletion) override {
    usleep(1000);
    return inner_.DeleteRead(deletion);
  }
  void LookAhead(std::span<const platform::Deletion> deletions) override {
    inner_.LookAhead(deletions);
  }
  platform::DosError OpenRead(std::string_view name, void* destination, std::size_t count,
                              std::size_t& got, std::unique_ptr<platform::DosFile>& file) override {
    return inner_.OpenRead(name, destination, count, got, file);
  }

 private:
  platform::DosDirectory& inner_;
};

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

// Dropped unfinished, the queue abandons what it has not begun and deletes
// nothing more once it is gone. Each delete takes a while here, so that most
// are still queued when the queue is dropped.
TEST_F(DeletionQueueTest, DroppedQueueDeletesNothingLater) {
  SlowDeletes slow(*directory_);
  auto queue = std::make_unique<DeletionQueue>(slow);
  for (int n = 1; n <= 300; ++n) queue->Delete(Name(n), 0, Message(n));
  queue.reset();
  int left = 0;
  for (int n = 1; n <= 300; ++n) left += folder_.Exists(Name(n)) ? 1 : 0;
  EXPECT_GT(left, 0) << "the dropped queue carried out every deletion";
  usleep(20000);
  int later = 0;
  for (int n = 1; n <= 300; ++n) later += folder_.Exists(Name(n)) ? 1 : 0;
  EXPECT_EQ(later, left);
}

// A file replaced after its reading (another program renamed a new file over
// its name) is not deleted: the name leads elsewhere now, and that counts as
// a file gone, batched or not, held open or known by its identity.
TEST_F(DeletionQueueTest, AFileReplacedAfterItsReadingStays) {
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held);
    queue_ = std::make_unique<DeletionQueue>(*directory_);
    for (int n = 1; n <= 200; ++n) {
      std::unique_ptr<platform::DosFile> file = Message(n);
      platform::FileIdentity identity;
      ASSERT_EQ(file->Identity(identity), 0);
      ASSERT_TRUE(identity.known);
      if (n % 7 == 0) {
        folder_.Write("new", "another message");
        ASSERT_EQ(rename((folder_ / "new").c_str(), (folder_ / Name(n)).c_str()), 0);
      }
      if (!held) file.reset();
      queue_->Delete(Name(n), 0, std::move(file), identity);
    }
    std::string failed;
    EXPECT_EQ(queue_->Finish(failed), 0);
    EXPECT_EQ(queue_->Deleted(0), 200 - 200 / 7);
    for (int n = 1; n <= 200; ++n) {
      EXPECT_EQ(folder_.Exists(Name(n)), n % 7 == 0) << n;
      if (n % 7 == 0) {
        EXPECT_EQ(folder_.Read(Name(n)), "another message") << n;
      }
    }
    for (int n = 7; n <= 200; n += 7) ASSERT_EQ(unlink((folder_ / Name(n)).c_str()), 0);
  }
}

}  // namespace
}  // namespace morvane::driver
