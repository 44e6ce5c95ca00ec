// A DOS search over one host directory, read once as a stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dos/directory_reader.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_wildcard.h"

namespace morvane::platform {

// Yields the entries of `reader` whose names match `wildcard` and whose kind
// `attributes` admits: files always, directories with 0x10, names that begin
// with "." (hidden) with 0x02. Nothing here is a system file or a volume label,
// and other entries (devices, pipes, sockets) are never yielded. Found entries
// carry 0x10 or 0x20, and 0x02 when hidden; 0x01 would need a stat per entry
// and is left unset. A search without a reader yields nothing.
class PosixFind : public DosFind {
 public:
  PosixFind() = default;
  PosixFind(std::unique_ptr<DirectoryReader> reader, std::string wildcard, std::uint8_t attributes);

  [[nodiscard]] bool Next(FoundFile& entry) override;
  // The error of the getdents call that failed, if one did.
  [[nodiscard]] DosError Failure() const override;

 private:
  std::unique_ptr<DirectoryReader> reader_;
  Wildcard wildcard_{""};
  std::uint8_t attributes_ = 0;
};

}  // namespace morvane::platform
