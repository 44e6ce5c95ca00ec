#include "platform/dos/dos_path.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace morvane::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDriveLetter(char c) {
  char upper = UpperLetter(c);
  return upper >= 'A' && upper <= 'Z';
}

// The folder of a drive letter, or nothing when the variable is unset or empty.
std::optional<std::string> DriveFolder(char letter) {
  char variable[] = "MORVANE_DRIVE_?";
  variable[sizeof variable - 2] = letter;
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') {
    static std::array<bool, 26> warned{};
    if (!warned[letter - 'A']) {
      warned[letter - 'A'] = true;
      std::fprintf(stderr, "morvane: drive %c: is not mapped; set %s to a host folder\n", letter,
                   variable);
    }
    return std::nullopt;
  }
  std::string folder(value);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::optional<std::string> RealFolder(const char* folder) {
  std::unique_ptr<char, decltype(&std::free)> real(realpath(folder, nullptr), &std::free);
  if (real == nullptr) return std::nullopt;
  return std::string(real.get());
}

// Whether the host folder `inner` is `outer` or lies inside it (both real paths).
bool Holds(std::string_view outer, std::string_view inner) {
  if (!inner.starts_with(outer)) return false;
  return inner.size() == outer.size() || outer == "/" || inner[outer.size()] == '/';
}

// The drive DOS calls current: the mapped drive whose folder holds the current
// directory (the innermost when several do), else C:. `below` receives the
// components of the current directory under the drive's root, `root` the
// drive's real folder, both only when the drive holds it.
struct CurrentDrive {
  char letter = 'C';
  std::string root;
  std::vector<std::string> below;
  bool holdsCurrentDirectory = false;
};

CurrentDrive FindCurrentDrive() {
  CurrentDrive drive;
  std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
  if (cwd == nullptr) return drive;
  const std::string_view current(cwd.get());
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    char variable[] = "MORVANE_DRIVE_?";
    variable[sizeof variable - 2] = letter;
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    std::optional<std::string> real = RealFolder(value);
    if (!real || !Holds(*real, current)) continue;
    if (drive.holdsCurrentDirectory && real->size() <= drive.root.size()) continue;
    drive.letter = letter;
    drive.root = std::move(*real);
    drive.holdsCurrentDirectory = true;
  }
  if (!drive.holdsCurrentDirectory) return drive;
  std::size_t start = drive.root == "/" ? 1 : drive.root.size() + 1;
  while (start < current.size()) {
    std::size_t end = current.find('/', start);
    if (end == std::string_view::npos) end = current.size();
    drive.below.emplace_back(current.substr(start, end - start));
    start = end + 1;
  }
  return drive;
}

}  // namespace

DosError ParseDosPath(std::string_view text, DosPath& path) {
  path = DosPath{};
  bool clamped = false;  // ".." stops at the root
  if (text.size() >= 2 && text[1] == ':' && IsDriveLetter(text[0])) {
    std::optional<std::string> folder = DriveFolder(UpperLetter(text[0]));
    if (!folder) return dos_error::kInvalidDrive;
    path.base = std::move(*folder);
    text.remove_prefix(2);
    clamped = true;
  } else if (!text.empty() && IsSeparator(text.front())) {
    // From the root of the current drive, as DOS reads it; never the host's root.
    const CurrentDrive drive = FindCurrentDrive();
    std::optional<std::string> folder = DriveFolder(drive.letter);
    if (!folder) return dos_error::kInvalidDrive;
    path.base = std::move(*folder);
    clamped = true;
  }

  std::vector<std::string>& components = path.directories;
  bool namesDirectory = true;  // the text ends in a separator, "." or ".."
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = start;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    std::string_view component = text.substr(start, end - start);
    namesDirectory = component.empty() || component == "." || component == "..";
    if (component == "..") {
      if (!components.empty() && components.back() != "..") {
        components.pop_back();
      } else if (!clamped) {
        components.emplace_back(component);  // above the current directory
      }
    } else if (!namesDirectory) {
      components.emplace_back(component);
    }
    start = end + 1;
  }
  if (!clamped && !components.empty() && components.front() == "..") {
    // Above the current directory: on its drive, up to the drive's root; where
    // no mapped drive holds it, the current directory is as far as a path goes.
    std::size_t up = 0;
    while (up < components.size() && components[up] == "..") ++up;
    CurrentDrive drive = FindCurrentDrive();
    if (drive.holdsCurrentDirectory) {
      drive.below.resize(drive.below.size() - std::min(up, drive.below.size()));
      path.base = std::move(drive.root);
    }
    components.erase(components.begin(), components.begin() + static_cast<long>(up));
    components.insert(components.begin(), drive.below.begin(), drive.below.end());
  }
  if (!namesDirectory) {
    path.name = std::move(components.back());
    components.pop_back();
  }
  return dos_error::kNone;
}

std::string HostJoin(std::string_view folder, std::string_view name) {
  if (folder.empty()) return name.empty() ? std::string(".") : std::string(name);
  std::string joined(folder);
  if (!name.empty()) {
    if (joined.back() != '/') joined += '/';
    joined += name;
  }
  return joined;
}

std::string SpelledFolder(const DosPath& path) {
  std::string folder = path.base;
  for (const std::string& directory : path.directories) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    folder += directory;
  }
  return folder;
}

}  // namespace morvane::platform
