/*
 * Resolves DOS paths to host paths by trying the cheap guess first and reading folders when it
 * misses. Existing drives this: it runs the caller's attempt on a remembered or literally spelled
 * path, then falls back to Folder and Match. Folder answers from folders_ or lets Walk resolve the
 * directories one by one, storing each prefix it finds. Match compares names without regard to
 * case and keeps whole folder listings in listed_. Both stores can be out of date, so a remembered
 * answer is checked against the disk or replaced when a call reports it missing.
 */
#include "platform/dos/host_paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <utility>

#include "platform/dos/directory_reader.h"
#include "platform/dos/dos_wildcard.h"

namespace morvane::platform {
namespace {

// Folders are few; the bounds only keep a pathological run from growing.
constexpr std::size_t kMaxFolders = 4096;
constexpr std::size_t kMaxListedFolders = 16;

bool IsMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// Changes a to z alone; other bytes, such as those of accented letters, stay as they are and must
// match exactly.
std::string Capitals(std::string_view name) {
  std::string capitals(name);
  for (char& c : capitals) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return capitals;
}

// The spelling of `name` among `spellings`: the exact one, else the first.
std::optional<std::string> Pick(const std::vector<std::string>& spellings, std::string_view name) {
  for (const std::string& spelling : spellings) {
    if (spelling == name) return spelling;
  }
  // Needs at least one spelling; the callers pass lists that have an entry.
  return spellings.front();
}

}  // namespace

// Covers the first `directories` components, so the same function names any parent of the path.
// The separator after each keeps "AB", "C" apart from "A", "BC".
std::string HostPaths::Key(const DosPath& path, std::size_t directories) const {
  std::string key = path.base;
  key += '\0';  // never part of a host path
  for (std::size_t i = 0; i < directories; ++i) {
    key += path.directories[i];
    key += '\\';
  }
  return key;
}

void HostPaths::Remember(std::string key, std::string folder) {
  // Empties the whole store when full: what is lost costs another walk, not a wrong answer.
  if (folders_.size() >= kMaxFolders) folders_.clear();
  folders_.insert_or_assign(std::move(key), std::move(folder));
}

DosError HostPaths::Existing(const DosPath& path, Transfer transfer, const Attempt& attempt) {
  std::string key = Key(path, path.directories.size());
  auto known = folders_.find(key);
  std::string folder = known != folders_.end() ? known->second : SpelledFolder(path);
  std::string tried = HostJoin(folder, path.name);
  int error = attempt(tried);
  // Success proves the literal spelling of the folder right, so it is remembered without a walk.
  if (error == 0 && known == folders_.end()) Remember(std::move(key), std::move(folder));
  if (!IsMissing(error)) return DosErrorFromErrno(error, transfer);

  // Some letter case differs: from the remembered folder when it still exists,
  // else from a fresh walk, the name as spelled, then a name that matches it.
  const DosError missing = path.name.empty() ? dos_error::kPathNotFound : dos_error::kFileNotFound;
  std::optional<std::string> found;
  bool listed = false;
  if (known != folders_.end() && !path.name.empty()) {
    // The remembered folder may be right and just the name spelled differently, so its entries are
    // matched before the folder is given up.
    error = Match(folder, path.name, found);
    listed = !IsMissing(error);
    if (error != 0 && listed) return DosErrorFromErrno(error, Transfer::kRead);
  }
  if (!listed) {
    // Without this, Folder below would answer with the same stale entry. Match changes listed_ and
    // not folders_, so the iterator still holds.
    if (known != folders_.end()) folders_.erase(known);  // the folder is gone
    if (DosError walked = Folder(path, folder)) return walked;
    std::string spelled = HostJoin(folder, path.name);
    // Repeating the path that just failed would gain nothing.
    if (spelled != tried) {
      error = attempt(spelled);
      if (!IsMissing(error)) return DosErrorFromErrno(error, transfer);
    }
    // An empty name means the folder itself, which leaves no name to match.
    if (path.name.empty()) return missing;
    error = Match(folder, path.name, found);
    if (error != 0) {
      return IsMissing(error) ? dos_error::kPathNotFound
                              : DosErrorFromErrno(error, Transfer::kRead);
    }
  }
  if (!found) return missing;
  error = attempt(HostJoin(folder, *found));
  // The entry went away between the matching and the attempt; the answer is the same as if it had
  // not been found.
  if (IsMissing(error)) return missing;
  return DosErrorFromErrno(error, transfer);
}

DosError HostPaths::Folder(const DosPath& path, std::string& folder) {
  std::string key = Key(path, path.directories.size());
  if (auto known = folders_.find(key); known != folders_.end()) {
    folder = known->second;
    return dos_error::kNone;
  }
  if (DosError error = Walk(path, folder)) return error;
  // Walk has stored this key when there is at least one directory; with none, this stores the base
  // itself.
  Remember(std::move(key), folder);
  return dos_error::kNone;
}

DosError HostPaths::Walk(const DosPath& path, std::string& folder) {
  // Start from the longest remembered parent.
  std::size_t resolved = path.directories.size();
  folder = path.base;
  // With A, B and C to resolve and A\B remembered, this stops at 2 and only C is looked up. At 0
  // the walk starts from the base.
  while (resolved > 0) {
    if (auto known = folders_.find(Key(path, resolved)); known != folders_.end()) {
      folder = known->second;
      break;
    }
    --resolved;
  }
  for (std::size_t i = resolved; i < path.directories.size(); ++i) {
    const std::string& component = path.directories[i];
    std::string spelled = HostJoin(folder, component);
    struct stat status;
    // stat follows links, so a link to a directory counts as one.
    if (stat(spelled.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      folder = std::move(spelled);
    } else {
      std::optional<std::string> found;
      int error = Match(folder, component, found, /*directory=*/true);
      // A missing folder is not returned here: `found` is then empty and the next line answers 3.
      if (error != 0 && !IsMissing(error)) return DosErrorFromErrno(error, Transfer::kRead);
      if (!found) return dos_error::kPathNotFound;
      folder = HostJoin(folder, *found);
    }
    // May empty folders_, which does no harm here: the loop carries its state in `folder`.
    Remember(Key(path, i + 1), folder);
  }
  return dos_error::kNone;
}

std::string HostPaths::Spelled(const DosPath& path) {
  std::string host = path.base;
  bool exists = true;  // the folder so far; below a missing one nothing is looked up
  auto add = [&](const std::string& component, bool directory) {
    std::optional<std::string> found;
    if (exists && Match(host, component, found, directory) == 0 && found) {
      host = HostJoin(host, *found);
    } else {
      exists = false;
      host = HostJoin(host, component);
    }
  };
  for (const std::string& directory : path.directories) add(directory, /*directory=*/true);
  if (!path.name.empty()) add(path.name, /*directory=*/false);
  // An empty base with no components is the current directory, which needs a name of its own in a
  // message.
  return host.empty() ? std::string(".") : host;
}

int HostPaths::Match(const std::string& folder, std::string_view name,
                     std::optional<std::string>& found, bool directory) {
  found.reset();
  const std::string key = Capitals(name);
  // Listings hold names without their kinds, so a search for a directory does not use them and
  // reads the folder.
  if (!directory) {
    if (auto known = listed_.find(folder); known != listed_.end()) {
      if (auto entry = known->second.find(key); entry != known->second.end()) {
        found = Pick(entry->second, name);
        struct stat status;
        // lstat looks at the entry itself, so a link whose target is missing is still found.
        if (lstat(HostJoin(folder, *found).c_str(), &status) == 0) return 0;
        found.reset();  // gone since the folder was read
      }
    }
  }

  ++listings_;
  Listing listing;
  std::vector<std::string> directories;
  DirectoryReader reader(folder.empty() ? std::string(".") : folder);
  std::string_view entry;
  while (reader.Next(entry)) {
    if (!directory) {
      listing[Capitals(entry)].emplace_back(entry);
    } else if (SameNameIgnoringCase(entry, name) && reader.Kind() == EntryKind::kDirectory) {
      directories.emplace_back(entry);
    }
  }
  // A read that breaks off stores nothing, so a partial listing does not pass for a whole one
  // later.
  if (reader.error() != 0) return reader.error();
  if (directory) {
    if (!directories.empty()) found = Pick(directories, name);
    return 0;
  }
  // Looked up before the listing is moved into the store.
  if (auto match = listing.find(key); match != listing.end()) found = Pick(match->second, name);
  if (listed_.size() >= kMaxListedFolders) listed_.clear();
  listed_.insert_or_assign(folder, std::move(listing));
  return 0;
}

}  // namespace morvane::platform
