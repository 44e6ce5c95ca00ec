#include "platform/dos/dos_wildcard.h"

namespace morvane::platform {
namespace {

char LowerLetter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Glob matching with backtracking to the last "*": linear in practice.
bool Glob(std::string_view pattern, std::string_view name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      starName = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || LowerLetter(pattern[p]) == LowerLetter(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool HasDot(std::string_view name) { return name.find('.') != std::string_view::npos; }

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  if (pattern.ends_with(".*") && !HasDot(name) &&
      Glob(pattern.substr(0, pattern.size() - 2), name)) {
    return true;
  }
  if (pattern.ends_with('.')) {
    return !HasDot(name) && Glob(pattern.substr(0, pattern.size() - 1), name);
  }
  return Glob(pattern, name);
}

}  // namespace morvane::platform
