// Finds the host spelling of DOS paths, whose components match without regard
// to letter case, and remembers the folders it has found.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/dos/errno_map.h"

namespace morvane::platform {

class HostPaths {
 public:
  // A host call on a candidate path: 0 when it did its work, else its errno.
  using Attempt = std::function<int(const std::string& host)>;

  // Runs `attempt` on the host path of the existing entry `path` names (its
  // name, or the folder itself when the name is empty). The likely spelling
  // goes first: the remembered folder, else the path as spelled. Only when that
  // answers ENOENT or ENOTDIR are the components matched without regard to case.
  // Answers 2 when the name is missing, 3 when a directory is.
  [[nodiscard]] DosError Existing(const DosPath& path, Transfer transfer, const Attempt& attempt);

  // The host folder of the directories of `path`, letter case resolved; 3 when
  // one is missing.
  [[nodiscard]] DosError Folder(const DosPath& path, std::string& folder);

  // Looks in `folder` for an entry named `name` without regard to case, the
  // exact spelling preferred, only among directories when `directory` is set.
  // Answers the errno of reading the folder. The names of the folders read last
  // (a few) are kept: a name found there again costs a stat of the entry, not a
  // read of the folder; a name not found there reads the folder again.
  [[nodiscard]] int Match(const std::string& folder, std::string_view name,
                          std::optional<std::string>& found, bool directory = false);

  // The host path `path` leads to, for messages: each component as the disk
  // spells it while they exist, the rest as given. Nothing is remembered.
  std::string Spelled(const DosPath& path);

  // How many times a folder has been read to match a name.
  std::uint64_t listings() const { return listings_; }

 private:
  std::string Key(const DosPath& path, std::size_t directories) const;
  void Remember(std::string key, std::string folder);
  DosError Walk(const DosPath& path, std::string& folder);

  // The entries of one folder by their names in capitals, each with its spellings.
  using Listing = std::unordered_map<std::string, std::vector<std::string>>;

  std::unordered_map<std::string, std::string> folders_;  // DOS folder text -> host folder
  std::unordered_map<std::string, Listing> listed_;       // host folder -> its entries
  std::uint64_t listings_ = 0;
};

}  // namespace morvane::platform
