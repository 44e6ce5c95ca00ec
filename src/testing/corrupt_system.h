// Corrupted GEcho systems for whole-run robustness tests: from a seed, a SETUP.GE of random
// bytes (revision 2), odd paths, node files with wild offsets, bad messages of every shape,
// Hudson bases with wild block counts, numbers and boards, and a random option set. The same
// seed writes the same system.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvane::fixtures {

// The host folders of one system. Drive C: is `driveC`; `work` is a folder that no drive
// holds; `outside` is off every drive: the run must leave it as it is. The generator fills
// `outside` with files named like GEcho's, so that a path leading off the drive would meet them.
struct CorruptLayout {
  std::filesystem::path driveC;
  std::filesystem::path work;
  std::filesystem::path outside;
};

struct CorruptSystem {
  std::vector<std::string> arguments;           // the command line
  std::optional<std::string> ge;                // the value of GE; unset when empty
  std::filesystem::path currentDir;             // where the run starts
  std::vector<std::filesystem::path> readOnly;  // files the run only reads
  // The Hudson base's folder, when the base is consistent and no other file the run writes
  // lies in it: the run must keep it consistent.
  std::optional<std::filesystem::path> hudsonBase;
  std::string description;  // what was chosen, for a failure message
};

CorruptSystem WriteCorruptSystem(std::uint32_t seed, const CorruptLayout& layout);

}  // namespace morvane::fixtures
