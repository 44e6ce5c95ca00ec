// DOS wildcards: "*" and "?", letters matched without regard to case.
#pragma once

#include <string_view>

namespace morvane::platform {

// "*" matches any run of characters and "?" one character; every other
// character stands for itself ("[" included). As in DOS, a pattern that ends in
// ".*" also matches names without a dot ("*.*" is every name), and one that ends
// in "." matches only names without a dot.
bool MatchesWildcard(std::string_view pattern, std::string_view name);

}  // namespace morvane::platform
