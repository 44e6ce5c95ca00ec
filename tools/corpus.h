// A large BadMessage directory for measuring the scan: 1.MSG to count.MSG, 300 bytes to 8 KB
// each, about 150 areas, 40 sending nodes in three zones, the three refusal types mixed.
#pragma once

#include <cstdint>
#include <filesystem>

namespace morvane::tools {

// How text lines end: CR alone, as GEcho writes them, or CR LF, as other tools do.
enum class LineEnd { kCr, kCrLf };

// Message i depends only on the seed, i and the line end, so a smaller corpus is the start of
// a larger one.
void WriteCorpus(const std::filesystem::path& badDir, std::uint32_t count, std::uint64_t seed,
                 LineEnd lineEnd = LineEnd::kCr);

}  // namespace morvane::tools
