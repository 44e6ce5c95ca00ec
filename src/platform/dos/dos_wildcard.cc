/*
 * Matches names against DOS wildcards by two routes that must agree. A pattern of "*" plus literal
 * text is settled by comparing the end of the name; the others go through MatchesWildcard, which
 * applies the rules for a trailing ".*" or "." before Glob runs. Wildcard makes that choice once,
 * in its constructor, and keeps the lowered ending for its Matches calls.
 */
#include "platform/dos/dos_wildcard.h"

#include <utility>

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
      // The last star takes one more character and the rest is tried again: with "*ab" and "aab",
      // "b" fails on the second "a", so the star takes the first "a" and "ab" then fits.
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

// "*" and a literal ending ("*.MSG"): the name ends in that text.
bool MatchesEnding(std::string_view ending, std::string_view name) {
  if (name.size() < ending.size()) return false;
  return SameNameIgnoringCase(ending, name.substr(name.size() - ending.size()));
}

// A final dot rules out the short route, because there it asks for a name without a dot and is no
// literal text.
bool IsEnding(std::string_view pattern) {
  return pattern.starts_with('*') && pattern.find_first_of("*?", 1) == std::string_view::npos &&
         !pattern.ends_with('.');
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerLetter(a[i]) != LowerLetter(b[i])) return false;
  }
  return true;
}

Wildcard::Wildcard(std::string pattern)
    : pattern_(std::move(pattern)), ending_(IsEnding(pattern_)) {
  if (!ending_) return;
  lowerEnding_ = pattern_.substr(1);
  for (char& c : lowerEnding_) c = LowerLetter(c);
}

bool Wildcard::Matches(std::string_view name) const {
  if (!ending_) return MatchesWildcard(pattern_, name);
  // Every name of a search is matched here: only the name's letters are lowered.
  if (name.size() < lowerEnding_.size()) return false;
  const char* tail = name.data() + (name.size() - lowerEnding_.size());
  for (std::size_t i = 0; i < lowerEnding_.size(); ++i) {
    if (LowerLetter(tail[i]) != lowerEnding_[i]) return false;
  }
  return true;
}

bool MatchesWildcard(std::string_view pattern, std::string_view name) {
  if (IsEnding(pattern)) return MatchesEnding(pattern.substr(1), name);
  // "README.*" matches "readme" here, by Glob on "README" alone; a name with a dot goes on to the
  // full pattern.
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
