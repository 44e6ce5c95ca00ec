#include "platform/dos/dos_path.h"

#include <array>
#include <cstdio>
#include <cstdlib>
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
    path.base.assign(1, '/');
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
