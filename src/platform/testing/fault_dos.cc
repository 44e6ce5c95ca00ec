/*
 * Puts a counter and a possible planned failure in front of DOS calls, and lets those not due to
 * fail through to the real services. Fail stores one plan per operation; Due counts a call and
 * decides its outcome. Files and directories opened through here are wrapped, so their own
 * operations draw on the same plans and counters, which planMutex_ guards. An injected failure
 * returns before the real call, except for the read half of OpenRead and OpenReadEach, which is
 * decided after the real open and read.
 */
#include "platform/testing/fault_dos.h"

#include <utility>
#include <vector>

namespace morvane::platform::testing {
namespace {

std::size_t Index(Operation op) { return static_cast<std::size_t>(op); }

// Every handle operation may be due to fail; the rest reaches the real file.
class FaultFile : public DosFileWrapper {
 public:
  // Keeps a reference to the FaultDos, which must therefore outlive every file it wrapped.
  FaultFile(FaultDos& dos, std::unique_ptr<DosFile> real)
      : DosFileWrapper(std::move(real)), dos_(dos) {}

  DosError Read(void* destination, std::size_t count, std::size_t& got) override {
    // Cleared before the check, so an injected failure reports no bytes.
    got = 0;
    if (DosError error = dos_.Due(Operation::kRead)) return error;
    return DosFileWrapper::Read(destination, count, got);
  }
  DosError Write(const void* source, std::size_t count) override {
    if (DosError error = dos_.Due(Operation::kWrite)) return error;
    return DosFileWrapper::Write(source, count);
  }
  DosError Seek(std::int64_t offset) override {
    if (DosError error = dos_.Due(Operation::kSeek)) return error;
    return DosFileWrapper::Seek(offset);
  }
  DosError SeekToEnd(std::int64_t& position) override {
    // Shares kSeek with Seek, so one plan runs across both: with a skip of 1, a Seek passes and
    // the SeekToEnd after it fails.
    if (DosError error = dos_.Due(Operation::kSeek)) return error;
    return DosFileWrapper::SeekToEnd(position);
  }
  DosError Size(std::int64_t& size) override {
    if (DosError error = dos_.Due(Operation::kSize)) return error;
    return DosFileWrapper::Size(size);
  }
  DosError Truncate() override {
    if (DosError error = dos_.Due(Operation::kTruncate)) return error;
    return DosFileWrapper::Truncate();
  }
  DosError LockRegion(std::uint32_t offset, std::uint32_t length) override {
    if (DosError error = dos_.Due(Operation::kLock)) return error;
    return DosFileWrapper::LockRegion(offset, length);
  }
  DosError UnlockRegion(std::uint32_t offset, std::uint32_t length) override {
    if (DosError error = dos_.Due(Operation::kUnlock)) return error;
    return DosFileWrapper::UnlockRegion(offset, length);
  }
  DosError Commit() override {
    if (DosError error = dos_.Due(Operation::kCommit)) return error;
    return DosFileWrapper::Commit();
  }
  DosError Close() override {
    // An injected failure leaves the real file unclosed by this call. The wrapper still owns it,
    // and a later Close can reach it once the plan is used up.
    if (DosError error = dos_.Due(Operation::kClose)) return error;
    return DosFileWrapper::Close();
  }
  DosError Publish(std::string_view name) override {
    if (DosError error = dos_.Due(Operation::kPublish)) return error;
    return DosFileWrapper::Publish(name);
  }

 private:
  FaultDos& dos_;
};

// An open that may be due to fail as `op`; the file it opens is wrapped.
template <typename RealOpen>
DosError OpenCounted(FaultDos& dos, Operation op, std::unique_ptr<DosFile>& file,
                     RealOpen realOpen) {
  // Reset first, so an injected failure leaves the caller with no file rather than one from an
  // earlier open.
  file.reset();
  if (DosError error = dos.Due(op)) return error;
  // realOpen must fill the same `file` that was passed in, because the next line replaces that
  // pointer with its wrapper.
  const DosError error = realOpen();
  file = dos.Wrap(std::move(file));
  return error;
}

// A search without matches, handed out beside an injected error so that the caller holds an object
// it can call Next on, not a null pointer.
class EmptyFind : public DosFind {
 public:
  bool Next(FoundFile&) override { return false; }
};

class FaultDirectory : public DosDirectory {
 public:
  FaultDirectory(FaultDos& dos, std::unique_ptr<DosDirectory> real)
      : dos_(dos), real_(std::move(real)) {}

  DosError Find(std::string_view wildcard, std::uint8_t attributes,
                std::unique_ptr<DosFind>& find) override {
    if (DosError error = dos_.Due(Operation::kFindFirst)) {
      find = std::make_unique<EmptyFind>();
      return error;
    }
    return real_->Find(wildcard, attributes, find);
  }
  DosError Open(std::string_view name, std::uint8_t mode, std::unique_ptr<DosFile>& file) override {
    return OpenCounted(dos_, Operation::kOpen, file, [&] { return real_->Open(name, mode, file); });
  }
  DosError Delete(std::string_view name) override {
    if (DosError error = dos_.Due(Operation::kDelete)) return error;
    return real_->Delete(name);
  }
  DosError DeleteRead(const Deletion& deletion) override {
    if (DosError error = dos_.Due(Operation::kDelete)) return error;
    return real_->DeleteRead(deletion);
  }
  // Passed on without asking Due, so it neither uses up a plan nor shows in Calls.
  void LookAhead(std::span<const Deletion> deletions) override { real_->LookAhead(deletions); }
  // Each item counts as kOpen, then kRead, as OpenRead does; those whose open
  // may pass reach the real directory's batch together.
  void OpenReadEach(std::span<FirstRead> reads) override {
    // passing[k] is the index in `reads` of the item that batch[k] stands for. With three reads
    // and the second failing its open, passing is {0, 2}, and batch[1] answers reads[2].
    std::vector<std::size_t> passing;
    std::vector<FirstRead> batch;
    for (std::size_t i = 0; i < reads.size(); ++i) {
      FirstRead& read = reads[i];
      read.file.reset();
      read.got = 0;
      // The opens of the whole batch are counted here before the first kRead is, unlike a series
      // of OpenRead calls, where the two alternate.
      read.error = dos_.Due(Operation::kOpen);
      if (read.error != dos_error::kNone) continue;
      passing.push_back(i);
      FirstRead& item = batch.emplace_back();
      item.name = read.name;
      item.destination = read.destination;
      item.count = read.count;
    }
    real_->OpenReadEach(batch);
    for (std::size_t k = 0; k < passing.size(); ++k) {
      FirstRead& read = reads[passing[k]];
      read.file = dos_.Wrap(std::move(batch[k].file));
      read.error = batch[k].error;
      read.got = batch[k].got;
      // A real error is kept and does not count as a kRead, so a read plan is used up only by
      // items that really succeeded. On an injected one the file stays with the item, and only the
      // byte count is cleared.
      if (read.error == 0) read.error = dos_.Due(Operation::kRead);
      if (read.error != 0) read.got = 0;
    }
  }
  // Counts as kOpen, then kRead.
  DosError OpenRead(std::string_view name, void* destination, std::size_t count, std::size_t& got,
                    std::unique_ptr<DosFile>& file) override {
    file.reset();
    got = 0;
    if (DosError error = dos_.Due(Operation::kOpen)) return error;
    DosError error = real_->OpenRead(name, destination, count, got, file);
    file = dos_.Wrap(std::move(file));
    // The real read has already run, so `destination` may hold data although the caller is told of
    // an error and zero bytes.
    if (error == 0) error = dos_.Due(Operation::kRead);
    if (error != 0) got = 0;
    return error;
  }

 private:
  FaultDos& dos_;
  std::unique_ptr<DosDirectory> real_;
};

}  // namespace

void FaultDos::Fail(Operation op, DosError error, int times, int skip) {
  MutexLock lock(planMutex_);
  // Replaces what was left of an earlier plan for this operation, but not its call count. Skip
  // counts from this moment, and a `times` of 0 cancels the failures.
  plans_[Index(op)] = Plan{error, skip, times};
}

int FaultDos::Calls(Operation op) const {
  MutexLock lock(planMutex_);
  return calls_[Index(op)];
}

// The lock covers the decision only. Callers make the real call after it is released, so file
// calls from several threads do not wait for each other here.
DosError FaultDos::Due(Operation op) {
  MutexLock lock(planMutex_);
  ++calls_[Index(op)];
  Plan& plan = plans_[Index(op)];
  // Skips are used up before failures. With skip 1 and times 2, the first call passes, the second
  // and third fail, and the fourth passes again.
  if (plan.skip > 0) {
    --plan.skip;
    return dos_error::kNone;
  }
  if (plan.times > 0) {
    --plan.times;
    return plan.error;
  }
  return dos_error::kNone;
}

std::unique_ptr<DosFile> FaultDos::Wrap(std::unique_ptr<DosFile> file) {
  // A failed open may leave no file; null stays null, so callers can wrap without checking.
  if (file == nullptr) return nullptr;
  return std::make_unique<FaultFile>(*this, std::move(file));
}

DosError FaultDos::Open(std::string_view path, std::uint8_t mode, std::unique_ptr<DosFile>& file) {
  return OpenCounted(*this, Operation::kOpen, file,
                     [&] { return DosWrapper::Open(path, mode, file); });
}

DosError FaultDos::Create(std::string_view path, std::unique_ptr<DosFile>& file) {
  return OpenCounted(*this, Operation::kCreate, file,
                     [&] { return DosWrapper::Create(path, file); });
}

DosError FaultDos::CreateUnique(std::string_view directory, std::string& path,
                                std::unique_ptr<DosFile>& file) {
  // On an injected failure `path` keeps the caller's value, since the real CreateUnique never
  // runs.
  return OpenCounted(*this, Operation::kCreateUnique, file,
                     [&] { return DosWrapper::CreateUnique(directory, path, file); });
}

DosError FaultDos::CreateUnnamed(std::string_view directory, std::unique_ptr<DosFile>& file) {
  return OpenCounted(*this, Operation::kCreateUnnamed, file,
                     [&] { return DosWrapper::CreateUnnamed(directory, file); });
}

DosError FaultDos::Delete(std::string_view path) {
  if (DosError error = Due(Operation::kDelete)) return error;
  return DosWrapper::Delete(path);
}

DosError FaultDos::Rename(std::string_view from, std::string_view to) {
  if (DosError error = Due(Operation::kRename)) return error;
  return DosWrapper::Rename(from, to);
}

DosError FaultDos::FindFirst(std::string_view pattern, std::uint8_t attributes,
                             std::unique_ptr<DosFind>& find) {
  if (DosError error = Due(Operation::kFindFirst)) {
    find = std::make_unique<EmptyFind>();
    return error;
  }
  return DosWrapper::FindFirst(pattern, attributes, find);
}

DosError FaultDos::Stat(std::string_view path, std::uint8_t& attributes, std::int64_t& size) {
  // On an injected failure `attributes` and `size` are left as they were.
  if (DosError error = Due(Operation::kStat)) return error;
  return DosWrapper::Stat(path, attributes, size);
}

DosError FaultDos::OpenDirectory(std::string_view path, std::unique_ptr<DosDirectory>& directory) {
  directory.reset();
  if (DosError error = Due(Operation::kOpenDirectory)) return error;
  DosError error = DosWrapper::OpenDirectory(path, directory);
  // Wrapped whenever there is a directory, so that opens, deletes and searches made through it
  // meet the same plans as those made by path.
  if (directory != nullptr)
    directory = std::make_unique<FaultDirectory>(*this, std::move(directory));
  return error;
}

}  // namespace morvane::platform::testing
