// Writing one whole file in a single open, write and close.
#pragma once

#include <filesystem>
#include <string_view>

namespace morvane::fixtures {

// Creates or replaces `path` with `bytes`. Throws std::runtime_error naming the path when the
// file cannot be written; a file that failed part-way is removed again.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace morvane::fixtures
