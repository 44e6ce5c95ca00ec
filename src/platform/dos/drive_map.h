// Which host folder each DOS drive letter stands for, and which drive DOS
// calls current: a value main builds once from the environment and hands to
// the host's DOS services, and a test builds from the folders it made.
#pragma once

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace morvane::platform {

class DriveMap {
 public:
  struct Drive {
    char letter;         // A to Z, either case
    std::string folder;  // the host folder; empty maps nothing
  };

  // The drives MORVANE_DRIVE_A to MORVANE_DRIVE_Z name, and the current drive
  // found from the current directory of the process now.
  static DriveMap FromEnvironment();

  // No drive mapped; the current drive is C:.
  DriveMap() = default;
  // The drives given, the current drive found from the current directory now.
  DriveMap(std::initializer_list<Drive> drives);
  explicit DriveMap(const std::vector<Drive>& drives);

  // The folder of drive `letter` (upper case) without trailing slashes, empty
  // when the drive is not mapped.
  const std::string& Folder(char letter) const;

  // The drive DOS calls current: the mapped drive whose folder holds the
  // current directory (the innermost when several do), else C:.
  char CurrentLetter() const { return currentLetter_; }
  // Whether a mapped drive holds the current directory; only then are the two
  // below known.
  bool HoldsCurrentDirectory() const { return holdsCurrentDirectory_; }
  // The current drive's real folder.
  const std::string& CurrentRoot() const { return currentRoot_; }
  // The components of the current directory under the current drive's root.
  const std::vector<std::string>& CurrentBelowRoot() const { return currentBelow_; }

 private:
  void Map(char letter, std::string_view folder);
  void FindCurrentDrive();

  std::array<std::string, 26> folders_;
  char currentLetter_ = 'C';
  bool holdsCurrentDirectory_ = false;
  std::string currentRoot_;
  std::vector<std::string> currentBelow_;
};

// The line main prints on stderr for a drive a path named that is not mapped.
std::string UnmappedDriveLine(char letter);

}  // namespace morvane::platform
