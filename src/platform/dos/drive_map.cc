/*
 * Builds the table from drive letters to host folders, then works out which of those folders holds
 * the process's current directory. The constructors that take drives map them all first and search
 * for the current drive last, because the search compares the mapped folders with each other. The
 * result is a snapshot: a later chdir does not change it.
 */
#include "platform/dos/drive_map.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace morvane::platform {
namespace {

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string VariableName(char letter) { return std::string("MORVANE_DRIVE_") + letter; }

std::optional<std::string> RealFolder(const std::string& folder) {
  // With a null buffer realpath allocates the result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, decltype(&std::free)> real(realpath(folder.c_str(), nullptr), &std::free);
  if (real == nullptr) return std::nullopt;
  return std::string(real.get());
}

// Whether the host folder `inner` is `outer` or lies inside it (both real paths).
bool Holds(std::string_view outer, std::string_view inner) {
  // A common prefix is not enough: "/mnt/c" holds "/mnt/c/x" but not "/mnt/cd", whose next
  // character is 'd' and not a slash.
  if (!inner.starts_with(outer)) return false;
  return inner.size() == outer.size() || outer == "/" || inner[outer.size()] == '/';
}

}  // namespace

DriveMap DriveMap::FromEnvironment() {
  std::vector<Drive> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (const char* value = std::getenv(VariableName(letter).c_str())) {
      drives.push_back({letter, value});
    }
  }
  return DriveMap(drives);
}

DriveMap::DriveMap(std::initializer_list<Drive> drives) : DriveMap(std::vector<Drive>(drives)) {}

DriveMap::DriveMap(const std::vector<Drive>& drives) {
  for (const Drive& drive : drives) Map(drive.letter, drive.folder);
  FindCurrentDrive();
}

void DriveMap::Map(char letter, std::string_view folder) {
  letter = UpperLetter(letter);
  // Anything but a letter is ignored; a letter given twice keeps its last folder.
  if (letter < 'A' || letter > 'Z') return;
  std::string& mapped = folders_[letter - 'A'];
  mapped = folder;
  while (mapped.size() > 1 && mapped.back() == '/') mapped.pop_back();
}

// Indexes without a range check, so the letter must already be a capital from A to Z.
const std::string& DriveMap::Folder(char letter) const { return folders_[letter - 'A']; }

void DriveMap::FindCurrentDrive() {
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (cwd == nullptr) return;
  const std::string_view current(cwd.get());
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string& folder = Folder(letter);
    if (folder.empty()) continue;
    std::optional<std::string> real = RealFolder(folder);
    if (!real || !Holds(*real, current)) continue;
    // A longer root lies further in and wins; on equal roots the earlier letter stays.
    if (holdsCurrentDirectory_ && real->size() <= currentRoot_.size()) continue;
    currentLetter_ = letter;
    currentRoot_ = std::move(*real);
    holdsCurrentDirectory_ = true;
  }
  if (!holdsCurrentDirectory_) return;
  // Skips the root and its slash: root "/srv/c" and directory "/srv/c/a/b" give start 7 and the
  // components "a" and "b". When the two are equal, start is past the end and the list stays
  // empty.
  std::size_t start = currentRoot_ == "/" ? 1 : currentRoot_.size() + 1;
  while (start < current.size()) {
    std::size_t end = current.find('/', start);
    if (end == std::string_view::npos) end = current.size();
    currentBelow_.emplace_back(current.substr(start, end - start));
    start = end + 1;
  }
}

std::string UnmappedDriveLine(char letter) {
  return std::string("morvane: drive ") + letter + ": is not mapped; set " + VariableName(letter) +
         " to a host folder";
}

}  // namespace morvane::platform
