// DOS wildcards: "*" and "?", letters matched without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace morvane::platform {

// "*" matches any run of characters and "?" one character; every other
// character stands for itself ("[" included). As in DOS, a pattern that ends in
// ".*" also matches names without a dot ("*.*" is every name), and one that ends
// in "." matches only names without a dot.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

// Compares two names as DOS does: ASCII letters without regard to case.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// A wildcard, read once for matching many names.
class Wildcard {
 public:
  explicit Wildcard(std::string pattern);
  bool Matches(std::string_view name) const;

 private:
  std::string pattern_;
  bool ending_;              // "*" and a literal ending ("*.MSG"): only the ending is compared
  std::string lowerEnding_;  // that ending with its letters in lower case
};

}  // namespace morvane::platform
