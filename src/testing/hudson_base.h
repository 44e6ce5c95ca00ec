// Hudson message bases for tests, written byte by byte from the file layouts (its own
// offsets, not the area's), so a writer and a reader cannot share one mistake.
//
// The files are kept as byte strings until Write(): a test may break them first (cut a file,
// change a counter) to build the bad input it needs.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvane::fixtures {

struct HudsonMessage {
  std::uint8_t board = 1;
  std::uint16_t number = 0;  // 0: one above the highest so far
  std::string from = "Sender";
  std::string to = "Sysop";
  std::string subject = "Subject";
  std::string date = "12-24-26";
  std::string time = "12:00";
  std::string text{};  // cut into blocks of 255 characters
  bool deleted = false;
  std::uint8_t msgFlags = 0;  // bit 0 (deleted) is set from `deleted`
  std::uint8_t netFlags = 0;
  std::uint16_t origZone = 2, origNet = 280, origNode = 5;
  std::uint16_t destZone = 2, destNet = 280, destNode = 1;
  std::uint16_t cost = 0, replyTo = 0, nextReply = 0;
  // Header fields that disagree with the text, for bad input.
  std::optional<std::uint16_t> blocks{};
  std::optional<std::uint16_t> firstBlock{};
};

// The text GEcho writes into a refused message.
std::string RefusedText(const std::string& type, const std::string& from, const std::string& area);

class HudsonBase {
 public:
  HudsonBase();  // an empty base: lowest 1, highest 0, no messages

  // Appends the message to the four record files and counts it; returns its record number.
  int Add(const HudsonMessage& message);
  void Write(const std::filesystem::path& directory) const;

  // The bytes of the five files.
  std::string info;
  std::string index;
  std::string toIndex;
  std::string headers;
  std::string text;
};

// The counters of MSGINFO.BBS bytes.
std::uint16_t InfoHighest(const std::string& info);
std::uint16_t InfoActive(const std::string& info);
std::uint16_t InfoBoard(const std::string& info, int board);

// What breaks the rules of a consistent base in `directory`, one text per fault; empty when the
// base is consistent: the files' record counts agree, index, to-index and header say the same
// of every message, live numbers rise, texts lie inside MSGTXT.BBS, and the counters match the
// live messages.
std::vector<std::string> BaseFaults(const std::filesystem::path& directory);

// The lock byte of a base (byte 406 of MSGINFO.BBS) as another program takes it: an OFD write
// lock on the open descriptor `fd`; true when it was free and is now held.
bool LockBaseByte(int fd);
// Another program that holds the lock byte of the base whose MSGINFO.BBS is `info` for
// `seconds`, from a process of its own: its process id once it holds it, -1 when it could not.
pid_t HoldBaseLock(const std::filesystem::path& info, int seconds);
// Another program's save of `message` (its number: one above the highest) into the base in
// `directory`, as the tosser writes: under an OFD lock on the lock byte it appends the header,
// the to-entry, the index entry, and the text last, with `pause` before the text, then writes
// the counters. The number given, 0 when a step failed.
std::uint16_t SaveLikeATosser(const std::filesystem::path& directory, const HudsonMessage& message,
                              std::chrono::microseconds pause = {});
// True when no handle holds the lock byte of the base whose MSGINFO.BBS is `info`.
bool BaseByteFree(const std::filesystem::path& info);

// Reads a whole file, empty when it is missing.
std::string ReadBytes(const std::filesystem::path& file);

}  // namespace morvane::fixtures
