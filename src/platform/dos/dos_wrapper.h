// A `Dos` that hands every call to another one: the base for services that
// change a few operations (the fault seam of the tests, a fixed clock) and
// leave the rest as they are. Override what changes; call the base for the rest.
#pragma once

#include <memory>
#include <utility>

#include "platform/dos/dos.h"

namespace morvane::platform {

// Each override passes its arguments and out parameters to the inner service unchanged and returns
// its answer. The inner service knows nothing of the wrapper, so when it calls one of its own
// operations, an override here is not asked.
class DosWrapper : public Dos {
 public:
  // `inner` must outlive the wrapper and every file and search it hands out.
  explicit DosWrapper(Dos& inner) : inner_(inner) {}

  // The file handed back is the inner service's own, not a DosFileWrapper. A subclass that changes
  // reads or writes calls this first and, once it succeeds, puts its own wrapper around `file`.
  [[nodiscard]] DosError Open(std::string_view path, std::uint8_t mode,
                              std::unique_ptr<DosFile>& file) override {
    return inner_.Open(path, mode, file);
  }
  [[nodiscard]] DosError Create(std::string_view path, std::unique_ptr<DosFile>& file) override {
    return inner_.Create(path, file);
  }
  // Create, CreateUnique and CreateUnnamed each go straight to the inner service, so overriding
  // one leaves the other two as they are.
  [[nodiscard]] DosError CreateUnique(std::string_view directory, std::string& path,
                                      std::unique_ptr<DosFile>& file) override {
    return inner_.CreateUnique(directory, path, file);
  }
  [[nodiscard]] DosError CreateUnnamed(std::string_view directory,
                                       std::unique_ptr<DosFile>& file) override {
    return inner_.CreateUnnamed(directory, file);
  }
  [[nodiscard]] DosError Delete(std::string_view path) override { return inner_.Delete(path); }
  [[nodiscard]] DosError Rename(std::string_view from, std::string_view to) override {
    return inner_.Rename(from, to);
  }
  [[nodiscard]] DosError FindFirst(std::string_view pattern, std::uint8_t attributes,
                                   std::unique_ptr<DosFind>& find) override {
    return inner_.FindFirst(pattern, attributes, find);
  }
  [[nodiscard]] DosError Stat(std::string_view path, std::uint8_t& attributes,
                              std::int64_t& size) override {
    return inner_.Stat(path, attributes, size);
  }
  // Operations on the directory handed back do not return to this class: an override of Delete or
  // Open above does not see DosDirectory::Delete or DosDirectory::Open. To change those too, wrap
  // the result in a DosDirectoryWrapper subclass.
  [[nodiscard]] DosError OpenDirectory(std::string_view path,
                                       std::unique_ptr<DosDirectory>& directory) override {
    return inner_.OpenDirectory(path, directory);
  }
  std::string HostPath(std::string_view path) override { return inner_.HostPath(path); }
  std::optional<std::string> GetEnv(std::string_view name) override { return inner_.GetEnv(name); }
  DosDate Now() override { return inner_.Now(); }
  DosVersion Version() override { return inner_.Version(); }
  std::uint64_t FreeMemory() override { return inner_.FreeMemory(); }
  void Sleep(std::chrono::milliseconds duration) override { inner_.Sleep(duration); }
  void LockWaited(std::string_view path, std::chrono::milliseconds waited, bool gaveUp) override {
    inner_.LockWaited(path, waited, gaveUp);
  }
  void ReleaseTimeSlice() override { inner_.ReleaseTimeSlice(); }
  HostLimits Limits() override { return inner_.Limits(); }

 private:
  // Not owned. It may itself be a DosWrapper, so changes can be stacked, the outermost asked
  // first.
  Dos& inner_;
};

// The same for an open file.
class DosFileWrapper : public DosFile {
 public:
  // Takes ownership. `inner` must not be null, since each call below dereferences it unchecked;
  // wrap a file only after the call that opened it succeeded.
  explicit DosFileWrapper(std::unique_ptr<DosFile> inner) : inner_(std::move(inner)) {}

  // `got` is set by the inner file alone, so a subclass that answers without calling it has to set
  // `got` itself if its callers read it.
  [[nodiscard]] DosError Read(void* destination, std::size_t count, std::size_t& got) override {
    return inner_->Read(destination, count, got);
  }
  [[nodiscard]] DosError Write(const void* source, std::size_t count) override {
    return inner_->Write(source, count);
  }
  [[nodiscard]] DosError Seek(std::int64_t offset) override { return inner_->Seek(offset); }
  [[nodiscard]] DosError SeekToEnd(std::int64_t& position) override {
    return inner_->SeekToEnd(position);
  }
  [[nodiscard]] DosError Size(std::int64_t& size) override { return inner_->Size(size); }
  [[nodiscard]] DosError Truncate() override { return inner_->Truncate(); }
  [[nodiscard]] DosError LockRegion(std::uint32_t offset, std::uint32_t length) override {
    return inner_->LockRegion(offset, length);
  }
  [[nodiscard]] DosError UnlockRegion(std::uint32_t offset, std::uint32_t length) override {
    return inner_->UnlockRegion(offset, length);
  }
  [[nodiscard]] DosError Commit() override { return inner_->Commit(); }
  // Keeps `inner_` after closing: the inner object lives until the wrapper is destroyed, and calls
  // made after Close still reach it.
  [[nodiscard]] DosError Close() override { return inner_->Close(); }
  [[nodiscard]] DosError Publish(std::string_view name) override { return inner_->Publish(name); }
  [[nodiscard]] DosError Identity(FileIdentity& identity) override {
    return inner_->Identity(identity);
  }
  // Work done directly on this descriptor goes past the Read and Write overrides of a subclass.
  int HostDescriptor() const override { return inner_->HostDescriptor(); }

 private:
  std::unique_ptr<DosFile> inner_;
};

// The same for a directory held open. LookAhead and OpenReadEach reach the
// inner directory whole, so its batched calls run; DeleteInOrder asks
// DeleteRead of each item here, so a wrapper that changes DeleteRead sees
// every one.
class DosDirectoryWrapper : public DosDirectory {
 public:
  explicit DosDirectoryWrapper(std::unique_ptr<DosDirectory> inner) : inner_(std::move(inner)) {}

  [[nodiscard]] DosError Find(std::string_view wildcard, std::uint8_t attributes,
                              std::unique_ptr<DosFind>& find) override {
    return inner_->Find(wildcard, attributes, find);
  }
  [[nodiscard]] DosError Open(std::string_view name, std::uint8_t mode,
                              std::unique_ptr<DosFile>& file) override {
    return inner_->Open(name, mode, file);
  }
  [[nodiscard]] DosError Delete(std::string_view name) override { return inner_->Delete(name); }
  [[nodiscard]] DosError DeleteRead(const Deletion& deletion) override {
    return inner_->DeleteRead(deletion);
  }
  void LookAhead(std::span<const Deletion> deletions) override { inner_->LookAhead(deletions); }
  // The open and the first read are one inner call, so overriding Open, or Read in a file wrapper,
  // does not catch them.
  [[nodiscard]] DosError OpenRead(std::string_view name, void* destination, std::size_t count,
                                  std::size_t& got, std::unique_ptr<DosFile>& file) override {
    return inner_->OpenRead(name, destination, count, got, file);
  }
  // Items of the batch are not passed to OpenRead here; a subclass that changes OpenRead must
  // override this as well to cover them.
  void OpenReadEach(std::span<FirstRead> reads) override { inner_->OpenReadEach(reads); }

 private:
  std::unique_ptr<DosDirectory> inner_;
};

}  // namespace morvane::platform
