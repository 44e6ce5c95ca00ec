// The scan of GEcho's BadMessage directory: every *.MSG file is classified by
// the "FROM:", "TYPE:" and "AREA:" lines GEcho wrote into it, counted, and
// deleted when an option asks for its kind of refusal.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "driver/bad_message_deletions.h"
#include "driver/console.h"
#include "driver/run_observer.h"
#include "driver/run_state.h"
#include "driver/tally.h"
#include "msgarea/msg_header.h"
#include "platform/dos/dos.h"

namespace morvane::driver {

// Scans the *.MSG files of `badMsgPath` ("C:\GECHO\BAD\"), counting each into
// `tally` and deleting those of the kinds `options` name, counted in `counters`.
// The files are read on up to `threads` threads (ScanThreads), fewer where the
// host's `limits` have no room for a file and a ring open for each; the limits
// also tell when the disk keeps the scan waiting.
void ScanBadMessageDir(Console& console, const RunOptions& options, RunCounters& counters,
                       std::string_view badMsgPath, int threads, const platform::HostLimits& limits,
                       TallyTable& tally);

// The most threads the scan reads on: MORVANE_THREADS when it is a number
// from 1 to kMaxScanThreads, else the cores the program may run on, at most
// kDefaultScanThreads. Four read at first, more while the disk is slow.
inline constexpr int kDefaultScanThreads = 12;
inline constexpr int kMaxScanThreads = 64;
int ScanThreads(const std::optional<std::string>& setting, const platform::HostLimits& limits);

// The BadMessage directory held open, and its DOS path, which a stop names.
struct BadMessageDir {
  platform::DosDirectory& handle;
  std::string_view path;  // "C:\GECHO\BAD\": the entry names follow it
};

// The bytes of a file's first read: the header and, in a message GEcho
// refused, the lines it put in front of the text with the "AREA:" line.
inline constexpr std::size_t kFirstReadSize = 4096;

// Reads one refused message, the entry `read.name` of `directory` as its
// search yielded it, once DosDirectory::OpenRead or OpenReadEach opened it and
// made the first read into `read`: its header into `header` (zeros past a short file) and the
// three values from its text into `current`, which the caller has emptied. The
// rest is read on into `read.destination`, `read.count` bytes long. False when
// the file is no longer there (another program deleted it after the search):
// nothing was read. The file is closed, or with `keepOpen` left open in
// `read.file`, for its deletion; closed with `identity` given, which file it
// was goes there first.
bool ParseBadMessage(const BadMessageDir& directory, platform::FirstRead& read,
                     std::uint8_t (&header)[msgarea::kMsgHeaderSize], CurrentMessage& current,
                     bool keepOpen = false, platform::FileIdentity* identity = nullptr);

// Queues the deletion of the entry `name` when an option asks for the refusal
// type of `current`; at most one option acts. CountKilled raises its counter
// once the deletion is done. A file that another program deleted first, or
// replaced since it was read, is no failure, and not counted as deleted.
// `file`, open on the entry or null, and `identity`, the file read when it is
// not held, go with the deletion: only the file read is deleted. Answers the
// counter the deletion raises (KilledAs), 0 when none was queued.
std::uint8_t KillByType(DeletionQueue& deletions, std::string_view name,
                        std::unique_ptr<platform::DosFile>& file,
                        const platform::FileIdentity& identity, const CurrentMessage& current,
                        const RunOptions& options);

// Adds the deletions `deletions` carried out to the kill counters.
void CountKilled(const DeletionQueue& deletions, RunCounters& counters);

}  // namespace morvane::driver
