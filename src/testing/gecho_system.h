// The files of a small GEcho installation on drive C: (the host folder `driveC`): SETUP.GE,
// the node file pair, the log, and the BadMessage, netmail and Hudson directories.
#pragma once

#include <cstdint>
#include <filesystem>

#include "support/node_address.h"
#include "testing/bad_message.h"

namespace morvane::fixtures {

// The node this system is, address number 1 of SETUP.GE.
inline constexpr NodeAddress kThisNode{2, 280, 5, 0};

// Writes everything but the bad messages; returns the host folder of the BadMessage directory.
std::filesystem::path WriteGEchoSystem(const std::filesystem::path& driveC);

// The Hudson boards of the sample system that hold refused mail: GEcho's bad board and
// its duplicates board.
inline constexpr std::uint8_t kSampleBadBoard = 198;
inline constexpr std::uint8_t kSampleDupeBoard = 199;

// Rewrites SETUP.GE of the system naming the Hudson boards that hold refused mail (0: none).
void NameRefusedBoards(const std::filesystem::path& driveC, std::uint8_t firstBoard,
                       std::uint8_t secondBoard = 0);

// Names the two boards in SETUP.GE and writes a Hudson base in C:\GECHO\MSGBASE\ with a few
// refused messages on each.
void WriteSampleHudsonBoards(const std::filesystem::path& driveC);

// A few dozen hand-made bad messages, 1.MSG onwards.
void WriteSampleBadMessages(const std::filesystem::path& badDir);

}  // namespace morvane::fixtures
