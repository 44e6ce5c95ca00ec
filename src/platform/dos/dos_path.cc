#include "platform/dos/dos_path.h"

#include <algorithm>

namespace morvane::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDriveLetter(char c) {
  char upper = UpperLetter(c);
  return upper >= 'A' && upper <= 'Z';
}

}  // namespace

DosError ParseDosPath(const DriveMap& drives, std::string_view text, DosPath& path) {
  path = DosPath{};
  bool clamped = false;  // ".." stops at the root
  if (text.size() >= 2 && text[1] == ':' && IsDriveLetter(text[0])) {
    path.drive = UpperLetter(text[0]);
    text.remove_prefix(2);
  } else if (!text.empty() && IsSeparator(text.front())) {
    // From the root of the current drive, as DOS reads it; never the host's root.
    path.drive = drives.CurrentLetter();
  }
  if (path.drive != 0) {
    path.base = drives.Folder(path.drive);
    if (path.base.empty()) return dos_error::kInvalidDrive;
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
    components.erase(components.begin(), components.begin() + static_cast<long>(up));
    if (drives.HoldsCurrentDirectory()) {
      const std::vector<std::string>& below = drives.CurrentBelowRoot();
      components.insert(components.begin(), below.begin(),
                        below.end() - static_cast<long>(std::min(up, below.size())));
      path.base = drives.CurrentRoot();
    }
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
