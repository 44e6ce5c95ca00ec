// A `Dos` that hands every call to another one: the base for services that
// change a few operations (the fault seam of the tests, a fixed clock) and
// leave the rest as they are. Override what changes; call the base for the rest.
#pragma once

#include <memory>
#include <utility>

#include "platform/dos/dos.h"

namespace morvane::platform {

class DosWrapper : public Dos {
 public:
  // `inner` must outlive the wrapper and every file and search it hands out.
  explicit DosWrapper(Dos& inner) : inner_(inner) {}

  DosError Open(std::string_view path, std::uint8_t mode, std::unique_ptr<DosFile>& file) override {
    return inner_.Open(path, mode, file);
  }
  DosError Create(std::string_view path, std::unique_ptr<DosFile>& file) override {
    return inner_.Create(path, file);
  }
  DosError CreateUnique(std::string_view directory, std::string& path,
                        std::unique_ptr<DosFile>& file) override {
    return inner_.CreateUnique(directory, path, file);
  }
  DosError Delete(std::string_view path) override { return inner_.Delete(path); }
  DosError Rename(std::string_view from, std::string_view to) override {
    return inner_.Rename(from, to);
  }
  DosError FindFirst(std::string_view pattern, std::uint8_t attributes,
                     std::unique_ptr<DosFind>& find) override {
    return inner_.FindFirst(pattern, attributes, find);
  }
  DosError Stat(std::string_view path, std::uint8_t& attributes, std::int64_t& size) override {
    return inner_.Stat(path, attributes, size);
  }
  DosError OpenDirectory(std::string_view path, std::unique_ptr<DosDirectory>& directory) override {
    return inner_.OpenDirectory(path, directory);
  }
  std::optional<std::string> GetEnv(std::string_view name) override { return inner_.GetEnv(name); }
  DosDate Now() override { return inner_.Now(); }
  DosVersion Version() override { return inner_.Version(); }
  std::uint64_t FreeMemory() override { return inner_.FreeMemory(); }
  void Sleep(std::chrono::milliseconds duration) override { inner_.Sleep(duration); }
  void ReleaseTimeSlice() override { inner_.ReleaseTimeSlice(); }

 private:
  Dos& inner_;
};

// The same for an open file.
class DosFileWrapper : public DosFile {
 public:
  explicit DosFileWrapper(std::unique_ptr<DosFile> inner) : inner_(std::move(inner)) {}

  DosError Read(void* destination, std::size_t count, std::size_t& got) override {
    return inner_->Read(destination, count, got);
  }
  DosError Write(const void* source, std::size_t count) override {
    return inner_->Write(source, count);
  }
  DosError Seek(std::int64_t offset) override { return inner_->Seek(offset); }
  DosError SeekToEnd(std::int64_t& position) override { return inner_->SeekToEnd(position); }
  DosError Size(std::int64_t& size) override { return inner_->Size(size); }
  DosError Truncate() override { return inner_->Truncate(); }
  DosError LockRegion(std::uint32_t offset, std::uint32_t length) override {
    return inner_->LockRegion(offset, length);
  }
  DosError UnlockRegion(std::uint32_t offset, std::uint32_t length) override {
    return inner_->UnlockRegion(offset, length);
  }
  DosError Commit() override { return inner_->Commit(); }
  DosError Close() override { return inner_->Close(); }

 private:
  std::unique_ptr<DosFile> inner_;
};

}  // namespace morvane::platform
