// Batches of deletions on a real directory: the host's batch (its looks
// through the kernel's ring where it has one) against the same names deleted
// one by one.
#include <gtest/gtest.h>
#include <liburing.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/posix_dos.h"
#include "platform/dos/uring.h"
#include "platform/testing/temp_dir.h"

namespace morvane::platform {
namespace {

using testing::TempDir;

// How a name is laid before the batch: a read-only file or a directory stops a batch in the cases
// below, a missing name or a link to a read-only file does not.
enum class Entry { kFile, kReadOnly, kMissing, kDirectory, kLinkToReadOnly };

// names[i] and entries[i] belong together, so a name inserted in one needs its entry inserted at
// the same place in the other.
struct Batch {
  std::vector<std::string> names;
  std::vector<Entry> entries;  // what each name is before the batch
};

// `count` names "<n>.MSG", each a file but those `special` makes otherwise.
Batch Files(int count, const std::vector<std::pair<int, Entry>>& special = {}) {
  Batch batch;
  for (int n = 0; n < count; ++n) {
    batch.names.push_back(std::to_string(n) + ".MSG");
    batch.entries.push_back(Entry::kFile);
  }
  // Each n must be below `count`, since it indexes entries directly.
  for (const auto& [n, entry] : special) batch.entries[n] = entry;
  return batch;
}

void Lay(const TempDir& root, const std::string& folder, const Batch& batch) {
  std::filesystem::create_directory(root / folder);
  for (std::size_t i = 0; i < batch.names.size(); ++i) {
    const std::string relative = folder + "/" + batch.names[i];
    switch (batch.entries[i]) {
      case Entry::kFile:
        root.Write(relative, "x");
        break;
      case Entry::kReadOnly:
        root.Write(relative, "x");
        // POSIX does not look at a file's own mode when unlinking it, so the refusal the tests
        // expect has to come from the DOS layer checking the file.
        ASSERT_EQ(chmod((root / relative).c_str(), 0444), 0);
        break;
      // Nothing is created, so this also suits names no file can have, such as "..", which the
      // batch must still try.
      case Entry::kMissing:
        break;
      case Entry::kDirectory:
        std::filesystem::create_directory(root / relative);
        break;
      case Entry::kLinkToReadOnly:
        // The target lies beside the folder, not in it, so Names() of the folder shows the link
        // alone.
        root.Write(folder + ".target", "x");
        ASSERT_EQ(chmod((root / (folder + ".target")).c_str(), 0444), 0);
        std::filesystem::create_symlink(root / (folder + ".target"), root / relative);
        break;
    }
  }
}

std::set<std::string> Names(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The deletions of `names`, each of whatever file its name leads to.
std::vector<Deletion> Deletions(const std::vector<std::string_view>& names) {
  std::vector<Deletion> deletions;
  for (std::string_view name : names) deletions.emplace_back().name = name;
  return deletions;
}

// DeleteInOrder without the looks ahead: DeleteRead of one name after the other.
std::size_t DeleteOneByOne(DosDirectory& directory, std::span<const Deletion> deletions,
                           std::span<DosError> outcomes) {
  std::size_t tried = 0;
  while (tried < deletions.size()) {
    const DosError outcome = directory.DeleteRead(deletions[tried]);
    outcomes[tried++] = outcome;
    if (outcome != dos_error::kNone && outcome != dos_error::kFileNotFound) break;
  }
  return tried;
}

class BatchDeleteTest : public ::testing::Test {
 protected:
  std::unique_ptr<DosDirectory> Open(const std::string& folder) {
    std::unique_ptr<DosDirectory> directory;
    EXPECT_EQ(dos_.OpenDirectory("T:\\" + folder, directory), 0);
    return directory;
  }

  // Declared before dos_, whose initializer reads root_.path().
  TempDir root_;
  HostDos dos_{DriveMap{{'T', root_.path().string()}}};
};

// The batch tries the names the loop tries, with the same outcomes, and
// leaves the same entries: in order, up to the first failure and no further,
// an entry gone being no failure.
TEST_F(BatchDeleteTest, DeletesAsTheLoopDoes) {
  Batch twice = Files(40);  // a name again: gone by then
  twice.names.insert(twice.names.begin() + 21, "5.MSG");
  twice.entries.insert(twice.entries.begin() + 21, Entry::kFile);
  Batch odd = Files(30);
  for (const char* name : {"", "..", "a/b"}) {
    odd.names.insert(odd.names.begin() + 12, name);
    odd.entries.insert(odd.entries.begin() + 12, Entry::kMissing);
  }
  const struct {
    const char* what;
    Batch batch;
    std::size_t tried;
    DosError last;
  } cases[] = {
      {"all files", Files(200), 200, 0},
      {"a read-only file in the middle", Files(100, {{39, Entry::kReadOnly}}), 40, 5},
      {"read-only first", Files(10, {{0, Entry::kReadOnly}}), 1, 5},
      {"read-only last of a ring's submission", Files(130, {{63, Entry::kReadOnly}}), 64, 5},
      {"read-only first of the next one", Files(130, {{64, Entry::kReadOnly}}), 65, 5},
      {"entries gone before",
       Files(100, {{0, Entry::kMissing},
                   {7, Entry::kMissing},
                   {63, Entry::kMissing},
                   {64, Entry::kMissing},
                   {99, Entry::kMissing}}),
       100, 2},
      {"gone, then read-only", Files(50, {{20, Entry::kMissing}, {30, Entry::kReadOnly}}), 31, 5},
      {"a name twice", twice, 41, 0},
      {"names no entry can have", odd, 33, 0},
      {"a directory in the middle", Files(40, {{10, Entry::kDirectory}}), 11, 5},
      {"a link to a read-only file", Files(20, {{4, Entry::kLinkToReadOnly}}), 20, 0},
      {"one name", Files(1, {{0, Entry::kReadOnly}}), 1, 5},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string batchFolder = "batch" + std::to_string(number);
    const std::string loopFolder = "loop" + std::to_string(number++);
    Lay(root_, batchFolder, c.batch);
    Lay(root_, loopFolder, c.batch);
    const std::vector<Deletion> names = Deletions({c.batch.names.begin(), c.batch.names.end()});
    std::vector<DosError> batchOutcomes(names.size(), 99);
    std::vector<DosError> loopOutcomes(names.size(), 99);
    const std::size_t batchTried = Open(batchFolder)->DeleteInOrder(names, batchOutcomes);
    const std::size_t loopTried = DeleteOneByOne(*Open(loopFolder), names, loopOutcomes);
    EXPECT_EQ(batchTried, c.tried);
    EXPECT_EQ(loopTried, c.tried);
    EXPECT_EQ(batchOutcomes, loopOutcomes);
    EXPECT_EQ(batchOutcomes[c.tried - 1], c.last);
    EXPECT_EQ(Names(root_ / batchFolder), Names(root_ / loopFolder));
  }
  // The outcomes above hold either way; only the comparison needs the ring.
  const Uring* ring = Uring::OfThisThread();
  if (ring == nullptr || !ring->Can(IORING_OP_STATX)) {
    GTEST_SKIP() << "the kernel gives no io_uring ring that looks (statx): the batch was the loop";
  }
}

// Another process deletes some of the files while the batches run: each file
// is deleted once, by one or the other, and those it took are no failure.
TEST_F(BatchDeleteTest, FilesAnotherProcessDeletesMeanwhileAreNoFailure) {
  constexpr int kFiles = 3000;
  const Batch batch = Files(kFiles);
  Lay(root_, "bad", batch);
  const std::unique_ptr<DosDirectory> directory = Open("bad");
  int ready[2];
  int taken[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(taken), 0);
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {  // every third file, from the end back
    char go;
    if (read(ready[0], &go, 1) != 1) _exit(1);
    int deleted = 0;
    for (int n = kFiles - 1; n >= 0; n -= 3) {
      if (unlink((root_ / ("bad/" + batch.names[n])).c_str()) == 0) ++deleted;
    }
    _exit(write(taken[1], &deleted, sizeof deleted) == sizeof deleted ? 0 : 1);
  }
  const std::vector<Deletion> names = Deletions({batch.names.begin(), batch.names.end()});
  std::vector<DosError> outcomes(names.size(), 99);
  ASSERT_EQ(write(ready[1], "g", 1), 1);
  constexpr std::size_t kBatch = 32;  // as a deletion queue hands them over
  for (std::size_t from = 0; from < names.size(); from += kBatch) {
    const std::size_t count = std::min(kBatch, names.size() - from);
    ASSERT_EQ(directory->DeleteInOrder(std::span(names).subspan(from, count),
                                       std::span(outcomes).subspan(from, count)),
              count);
  }
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  ASSERT_EQ(status, 0);
  int deletedThere = 0;
  ASSERT_EQ(read(taken[0], &deletedThere, sizeof deletedThere),
            static_cast<ssize_t>(sizeof deletedThere));
  int deletedHere = 0;
  for (int n = 0; n < kFiles; ++n) {
    EXPECT_TRUE(outcomes[n] == 0 || (outcomes[n] == 2 && (kFiles - 1 - n) % 3 == 0)) << n;
    deletedHere += outcomes[n] == 0 ? 1 : 0;
  }
  EXPECT_EQ(deletedHere + deletedThere, kFiles);
  EXPECT_TRUE(std::filesystem::is_empty(root_ / "bad"));
  for (int fd : {ready[0], ready[1], taken[0], taken[1]}) close(fd);
}

}  // namespace
}  // namespace morvane::platform
