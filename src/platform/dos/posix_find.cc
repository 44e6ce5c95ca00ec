/*
 * Steps through a directory reader and hands out the entries that fit a wildcard and the DOS
 * attributes asked for. After Next answers false, Failure tells a folder read to its end from a
 * failed read. Without a reader the search is empty and reports no error.
 */
#include "platform/dos/posix_find.h"

#include <utility>

#include "platform/dos/dos_wildcard.h"
#include "platform/dos/errno_map.h"

namespace morvane::platform {

PosixFind::PosixFind(std::unique_ptr<DirectoryReader> reader, std::string wildcard,
                     std::uint8_t attributes)
    : reader_(std::move(reader)), wildcard_(std::move(wildcard)), attributes_(attributes) {}

bool PosixFind::Next(FoundFile& entry) {
  if (reader_ == nullptr) return false;
  std::string_view name;
  while (reader_->Next(name)) {
    bool hidden = name.front() == '.';
    if (hidden && (attributes_ & attribute::kHidden) == 0) continue;
    if (!wildcard_.Matches(name)) continue;
    // Plain files pass whatever attributes were asked for; folders need the directory bit, and
    // other kinds are skipped.
    EntryKind kind = reader_->Kind();
    if (kind == EntryKind::kDirectory) {
      if ((attributes_ & attribute::kDirectory) == 0) continue;
    } else if (kind != EntryKind::kFile) {
      continue;
    }
    entry.name = name;
    entry.attributes = kind == EntryKind::kDirectory ? attribute::kDirectory : attribute::kArchive;
    if (hidden) entry.attributes |= attribute::kHidden;
    return true;
  }
  return false;
}

DosError PosixFind::Failure() const {
  return reader_ == nullptr ? dos_error::kNone
                            : DosErrorFromErrno(reader_->error(), Transfer::kRead);
}

}  // namespace morvane::platform
